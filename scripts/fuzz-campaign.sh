#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# A long fuzzing campaign: builds the fuzz preset (optimised, with ASan and
# UBSan) and runs every fuzz target, or the ones named, one after the other
# for the given time or number of inputs each, keeping the grown corpus so
# that the next campaign goes on from there. Prints each target's inputs and
# inputs per second. CI runs only the short, bounded run of
# scripts/run-fuzzers.sh.
#
#   fuzz-campaign.sh [--seconds N | --runs N] [--corpus DIR] [--keep] [TARGET...]
#
# --seconds: per target (default 3600). --runs: this many inputs per target
# instead (--runs 10000000 for a campaign of ten million). --corpus: where
# the corpora grow (default build/fuzz/corpus, one folder per target; seeded
# from tests/fuzz/corpus). --keep: afterwards, the inputs of the grown corpus
# that reach code the seeds do not (libFuzzer's merge, which keeps the
# smallest) are added to tests/fuzz/corpus/<target>, to be committed.
set -euo pipefail
cd "$(dirname "$0")/.."
limit=(--seconds 3600)
corpus=build/fuzz/corpus
keep=
while [[ $# -gt 0 ]]; do
  case $1 in
    --seconds | --runs) limit=("$1" "$2"); shift 2 ;;
    --corpus) corpus=$2; shift 2 ;;
    --keep) keep=1; shift ;;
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
bash scripts/run-fuzzers.sh "${limit[@]}" --corpus "$corpus" build/fuzz "${targets[@]}"
if [[ -n $keep ]]; then
  for name in "${targets[@]}"; do
    seeds=tests/fuzz/corpus/${name#fuzz_}
    mkdir -p "$seeds"
    before=$(find "$seeds" -type f | wc -l)
    "build/fuzz/tests/fuzz/$name" -merge=1 -rss_limit_mb=2048 "$seeds" "$corpus/$name" >"build/fuzz/fuzz-artifacts/$name/merge.log" 2>&1
    echo "$name: $(($(find "$seeds" -type f | wc -l) - before)) inputs added to $seeds"
  done
fi
