#!/usr/bin/env bash
# A long fuzzing campaign: builds the fuzz preset (optimised, with ASan and
# UBSan) and runs every fuzz target, or the ones named, one after the other
# for the given time each, keeping the grown corpus so that the next campaign
# goes on from there. Prints each target's inputs per second. CI runs only
# the short, bounded run of scripts/run-fuzzers.sh.
#
#   fuzz-campaign.sh [--seconds N] [--corpus DIR] [TARGET...]
#
# --seconds: per target (default 3600). --corpus: where the corpora grow
# (default build/fuzz/corpus, one folder per target; seeded from
# tests/fuzz/corpus). A 10-million-input campaign per target takes about
# 10,000,000 / (exec/s) seconds.
set -euo pipefail
cd "$(dirname "$0")/.."
seconds=3600
corpus=build/fuzz/corpus
while [[ $# -gt 0 ]]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --corpus) corpus=$2; shift 2 ;;
    *) break ;;
  esac
done
bash scripts/setup.sh
cmake --preset fuzz >/dev/null
targets=("$@")
if ((${#targets[@]} == 0)); then
  mapfile -t targets < <(ninja -C build/fuzz -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): phony$/\1/p' | sort -u)
fi
cmake --build --preset fuzz -j "${JOBS:-$(nproc)}" --target "${targets[@]}"
bash scripts/run-fuzzers.sh --seconds "$seconds" --corpus "$corpus" build/fuzz "${targets[@]}"
