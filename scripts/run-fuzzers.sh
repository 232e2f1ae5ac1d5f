#!/usr/bin/env bash
# Runs every libFuzzer target found in the fuzz build for a short, bounded
# time each (FUZZ_SECONDS, default 30), starting from its seed corpus.
set -euo pipefail
build=${1:-build/fuzz}
seconds=${FUZZ_SECONDS:-30}
shopt -s nullglob
found=0
for target in "$build"/tests/fuzz/fuzz_*; do
  [[ -x $target && -f $target ]] || continue
  found=1
  name=$(basename "$target")
  corpus=$(mktemp -d)
  seeds="tests/fuzz/corpus/${name#fuzz_}"
  [[ -d $seeds ]] && cp -r "$seeds"/. "$corpus"/
  artifacts="$build/fuzz-artifacts/$name"
  mkdir -p "$artifacts"
  log="$artifacts/run.log"
  echo "-- $name for ${seconds}s"
  if ! "$target" -max_total_time="$seconds" -timeout=10 -rss_limit_mb=2048 \
      -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1; then
    tail -n 60 "$log"
    echo "$name failed; the input that broke it is in $artifacts" >&2
    rm -rf "$corpus"
    exit 1
  fi
  tail -n 1 "$log"
  rm -rf "$corpus"
done
[[ $found == 1 ]] || echo "no fuzz targets built"
