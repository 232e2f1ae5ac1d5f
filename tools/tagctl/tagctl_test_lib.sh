# SPDX-License-Identifier: MIT
# Sourced by the tagctl shell tests: the reader simulator started on a
# pseudo-terminal and waited for by its ready line, tagctl run against it,
# and the count of checks.
#
#   source tagctl_test_lib.sh
#   tagctl_test_begin "$@"            # TAGSIM TAGCTL
#   start_reader reader --demo-card   # a simulator linked at $run/reader
#   on reader member                  # tagctl against it: $code, $out, $run/err
#   check member 0 "card number: ..."
#   finish
set -uo pipefail

# tagctl_test_begin TAGSIM TAGCTL: the programs under test, a scratch folder
# $run, and every simulator stopped and the folder removed on the way out.
tagctl_test_begin() {
  tagsim=$1
  tagctl=$2
  run=$(mktemp -d)
  passed=0
  failed=0
  declare -gA reader_pids=() reader_ready_fds=()
  trap stop_all_readers EXIT
}

# start_reader NAME ARGS...: a simulator with ARGS and its link at $run/NAME,
# once it has printed its ready line. Its standard output stays open to us
# until it stops, so that nothing it prints later meets a closed pipe.
start_reader() {
  local name=$1
  shift
  local ready_pipe="$run/$name.ready"
  rm -f "$ready_pipe"
  mkfifo "$ready_pipe"
  "$tagsim" "$@" --link "$run/$name" >"$ready_pipe" &
  reader_pids[$name]=$!
  local fd
  exec {fd}<"$ready_pipe"
  reader_ready_fds[$name]=$fd
  local ready
  read -r ready <&"$fd" || { echo "tagsim $name did not start"; exit 1; }
  [[ $ready == "tagsim: serial reader on "* ]] || { echo "unexpected: $ready"; exit 1; }
}

stop_reader() {  # NAME
  local name=$1
  kill "${reader_pids[$name]}" 2>/dev/null
  wait "${reader_pids[$name]}" 2>/dev/null
  local fd=${reader_ready_fds[$name]}
  exec {fd}<&-
  unset "reader_pids[$name]" "reader_ready_fds[$name]"
}

stop_all_readers() {
  local name
  for name in "${!reader_pids[@]}"; do stop_reader "$name"; done
  rm -rf "$run"
}

# on READER ARGS...: tagctl ARGS against the simulator linked at $run/READER
# (or a port of that name where none is). Its standard output goes to $out,
# its errors to $run/err, its exit code to $code.
on() {
  local reader=$1
  shift
  out=$(TAGPORT_COM1="$run/$reader" "$tagctl" "$@" 2>"$run/err")
  code=$?
}

pass() { passed=$((passed + 1)); }
fail() {  # NAME DETAILS
  failed=$((failed + 1))
  printf 'FAIL %s: %s\n' "$1" "$2"
}

# check NAME WANT-CODE WANT-STDOUT [WANT-IN-ERRORS]: the last run's exit code
# and whole standard output, and text its errors must contain.
check() {
  local name=$1 want_code=$2 want_out=$3 want_err=${4:-}
  if [[ $code == "$want_code" && $out == "$want_out" && $(<"$run/err") == *"$want_err"* ]]; then
    pass
  else
    fail "$name" "$(printf 'exit %s (want %s), output:\n%s\nwanted:\n%s\nerrors:\n%s\nwanted in errors: %s' \
      "$code" "$want_code" "$out" "$want_out" "$(<"$run/err")" "$want_err")"
  fi
}

# check_error NAME TEXT: the last run's errors contain TEXT.
check_error() {
  if [[ $(<"$run/err") == *"$2"* ]]; then
    pass
  else
    fail "$1 message" "$(<"$run/err")"
  fi
}

# check_line NAME WANT-CODE PATTERN: the last run's exit code, and a line of
# its output or errors that matches the extended regular expression.
check_line() {
  if [[ $code == "$2" ]] && { grep -Eq -- "$3" <<<"$out" || grep -Eq -- "$3" "$run/err"; }; then
    pass
  else
    fail "$1" "$(printf 'exit %s (want %s), no line matching %s in:\n%s\n%s' "$code" "$2" "$3" "$out" \
      "$(<"$run/err")")"
  fi
}

finish() {
  echo "$passed passed, $failed failed"
  [[ $failed == 0 ]]
}
