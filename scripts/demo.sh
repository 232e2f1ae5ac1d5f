#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The main job: the front-desk program against its stand-ins. Builds, starts
# the reader simulator with the demo member card on a pseudo-terminal, the
# demo service with its web application and the time clock simulator with
# demo attendance, writes a config.ini for them beside memberdesk and starts
# it. With a display the window opens for you to use; without one the demo
# driver deskdemo builds the same windows under Xvfb, reads the member card
# and uploads the clock's records by itself, saves screenshots of the main
# window and the attendance dialog and prints where they are.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target memberdesk deskdemo tagsim deskservice clocksim

build=$PWD/build/default
desk_dir=$build/app
run=$(mktemp -d)
pids=()
cleanup() {
  for pid in "${pids[@]}"; do kill "$pid" 2>/dev/null || true; done
  for pid in "${pids[@]}"; do wait "$pid" 2>/dev/null || true; done
  rm -rf "$run"
}
trap cleanup EXIT

# start NAME PROGRAM ARGS...: starts the program with its standard output on
# a pipe and waits (at most 30 s) for its ready line, left in $ready.
start() {
  local name=$1
  shift
  local fd
  exec {fd}< <(exec "$@" 2>"$run/$name.err")
  pids+=($!)
  if ! read -r -t 30 -u "$fd" ready; then
    echo "demo: $name did not start:" >&2
    cat "$run/$name.err" >&2
    exit 1
  fi
  echo "demo: $ready"
}

start tagsim "$build/tools/tagsim/tagsim" --demo-card --link "$run/reader"
start deskservice "$build/tools/deskservice/deskservice"
service=${ready#deskservice listening on }

start clocksim "$build/tools/clocksim/clocksim" --seed-demo --port 0 --state "$run/clock.state"
clock_port=${ready##*:}

# The demo service's login: company 演示公司, user demo, password demo (the
# file keeps its MD5 digest). config.ini is GBK text.
iconv -f UTF-8 -t GBK >"$desk_dir/config.ini" <<INI
[System]
Url=$service/member?demo=1
UpdateUrl=
HttpCheckUrl=$service/probe
CheckLoginUrl=$service/checklogin
AttendanceUrl=$service/attendance
Company=演示公司
UserName=demo
Password=fe01ce2a7fbac8fafaed7c982a04e229
[Finger]
Type=TCP/IP
IP=127.0.0.1
IPPort=$clock_port
MachineNumber=1
ComPort=
BaudRate=
INI
echo "demo: wrote $desk_dir/config.ini"

export TAGPORT_COM1=$run/reader
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-dev-shm-usage}"
# The browser engine refuses to run as root with its sandbox on.
if [[ $(id -u) -eq 0 ]]; then export QTWEBENGINE_DISABLE_SANDBOX=1; fi

if [[ -n ${DISPLAY:-} ]]; then
  echo "demo: starting memberdesk; lay the card with 读取会员卡, then 退出系统 to end the demo"
  "$desk_dir/memberdesk"
else
  mkdir -p "$build/demo"
  shot=$build/demo/memberdesk-after-card-read.png
  echo "demo: no display; deskdemo drives memberdesk's windows under Xvfb: a card read, then an attendance upload"
  log=$build/demo/deskdemo.log
  status=0
  xvfb-run -a -s "-screen 0 1280x800x24" \
    "$build/tools/deskdemo/deskdemo" --desk-dir "$desk_dir" --screenshot "$shot" 2>"$log" || status=$?
  grep -E '^(deskdemo|memberdesk):' "$log" >&2 || true
  if ((status != 0)); then
    echo "demo: deskdemo ended with status $status; its log is $log" >&2
    exit "$status"
  fi
  echo "demo: the main window after the card read: $shot"
  echo "demo: the attendance dialog after the upload: $build/demo/attendance-after-upload.png"
  echo "demo: the demo service now holds $(curl -s "$service/records" | wc -l) attendance records"
fi
