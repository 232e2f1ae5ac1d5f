#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the Windows test program of tagport.dll (x86_64) under wine: the DLL
# loaded with LoadLibrary, every export of tagport.def resolved, the calls
# that need no reader, and the serial link to the reader simulator, which
# serves a pseudo-terminal that wine maps to COM9, once more with the frame
# trace switched on into a file.
# Usage: test-dll-wine.sh MINGW_X86_64_BUILD_DIR TAGSIM
set -euo pipefail
build=$(realpath "$1")
tagsim=$(realpath "$2")
program=$build/tests/win/tagport_dll_tests.exe
[[ -f $program ]] || { echo "test-dll-wine: $program is not built" >&2; exit 1; }

# A prefix of its own, kept in the build folder (making one takes ~10 s);
# no Mono or Gecko installers, no debug log.
export WINEPREFIX=$build/wine-prefix WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
run=$(mktemp -d)
sim_pid=
cleanup() {
  # wine's own processes end a few seconds after the last program. The
  # simulator stops after them: wineserver may hold the simulator's terminal
  # as its controlling terminal, and its hang-up would make wineserver dump
  # all its objects.
  timeout 60 wineserver -w 2>/dev/null || true
  if [[ -n $sim_pid ]]; then kill "$sim_pid" 2>/dev/null && wait "$sim_pid" 2>/dev/null; fi
  rm -rf "$run"
}
trap cleanup EXIT

if [[ ! -f $WINEPREFIX/system.reg ]]; then
  wine wineboot --init >"$run/wineboot.log" 2>&1 || { cat "$run/wineboot.log" >&2; exit 1; }
fi

# The simulator with the demo member card; its ready line names the terminal.
exec {sim_out}< <(exec "$tagsim" --demo-card --link "$run/reader" 2>"$run/tagsim.err")
sim_pid=$!
read -r -t 30 -u "$sim_out" ready || { echo "test-dll-wine: tagsim did not start" >&2; cat "$run/tagsim.err" >&2; exit 1; }
echo "test-dll-wine: $ready"

# wine rebuilds dosdevices/comN at each start from this registry value; the
# next wine process reads it once the running wineserver has ended.
wine reg add 'HKLM\Software\Wine\Ports' /v COM9 /d "$run/reader" /f >/dev/null 2>"$run/reg.err" ||
  { cat "$run/reg.err" >&2; exit 1; }
wineserver -w

TAGPORT_TEST_SIM_PORT=8 timeout 600 wine "$program" --gtest_brief=1

# The frame trace of the member card read, appended to a file (the same
# file opened for each line, as on Linux): the read of block 4 both ways.
trace=$run/trace.log
TAGPORT_TRACE="Z:$trace" TAGPORT_TEST_SIM_PORT=8 timeout 600 wine "$program" --gtest_brief=1 \
  --gtest_filter='SerialLink.*'
grep -Eq '^tagport [0-9]+\.[0-9]{3} #[0-9]+ > rf_read \[46\] 04\r?$' "$trace" &&
  grep -Eq '^tagport [0-9.]+ #[0-9]+ < rf_read \[46\] status 0 in [0-9.]+ ms: 20 20 32 30 ' "$trace" || {
  echo "test-dll-wine: the trace lacks the read of block 4:" >&2
  cat "$trace" >&2 2>/dev/null || echo "(no trace file)" >&2
  exit 1
}
echo "test-dll-wine: the trace shows the member card read ($(wc -l <"$trace") lines)"
