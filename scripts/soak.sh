#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A working day at the front desk: builds the soak run (tools/desksoak) and
# its stand-ins, and plays a day through memberdesk's own windows under Xvfb
# (offscreen when xvfb-run is missing): 10,000 member card reads, an upload
# pass every 500 reads with new punches on the clock before each, the
# settings saved every 1,000 reads and the reader's cable pulled every 2,500.
# Prints resident memory, descriptors, threads, Qt objects, reads per second
# and records uploaded and lost at the start, after the warm-up (the first
# pass) and at the end; fails on a lost record, a read that does not reach
# the page, or descriptors, threads or Qt objects that grow after the
# warm-up. Arguments go to desksoak (--reads N, --upload-every N, ...; see
# tools/desksoak/README.md). The log is build/default/soak/desksoak.log.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
cmake --preset default >/dev/null
cmake --build --preset default -j "${JOBS:-$(nproc)}" --target desksoak

mkdir -p build/default/soak
log=build/default/soak/desksoak.log
export QTWEBENGINE_CHROMIUM_FLAGS="${QTWEBENGINE_CHROMIUM_FLAGS:---disable-dev-shm-usage}"
run=(build/default/tools/desksoak/desksoak "$@")
status=0
if command -v xvfb-run >/dev/null; then
  xvfb-run -a -s "-screen 0 1280x800x24" "${run[@]}" >"$log" 2>&1 || status=$?
else
  QT_QPA_PLATFORM=offscreen "${run[@]}" >"$log" 2>&1 || status=$?
fi
grep '^desksoak:' "$log" || true
if ((status != 0)); then
  echo "soak: desksoak ended with status $status; its log is $log" >&2
  exit "$status"
fi
