#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Runs the libFuzzer targets of a fuzz build one after the other, each for a
# bounded time or number of inputs, and prints how many inputs each one ran
# and how many per second.
#
#   run-fuzzers.sh [--seconds N | --runs N] [--corpus DIR] [BUILD] [TARGET...]
#
# BUILD is the fuzz build (default build/fuzz); TARGETs are fuzz target names
# (default: every fuzz_* program in BUILD). --seconds: per target (default
# $FUZZ_SECONDS, else 30). --runs: this many inputs per target instead, however
# long they take. --corpus DIR keeps each target's corpus in
# DIR/<target>, seeded from tests/fuzz/corpus and grown by every run, so a
# later run goes on from there; without it the run starts from a throwaway
# copy of the seeds (CI's short run). An input that breaks a target is kept
# in BUILD/fuzz-artifacts/<target>.
set -euo pipefail
seconds=${FUZZ_SECONDS:-30}
runs=
corpus_root=
while [[ $# -gt 0 ]]; do
  case $1 in
    --seconds) seconds=$2; shift 2 ;;
    --runs) runs=$2; shift 2 ;;
    --corpus) corpus_root=$2; shift 2 ;;
    *) break ;;
  esac
done
build=${1:-build/fuzz}
shift || true
targets=("$@")
if ((${#targets[@]} == 0)); then
  shopt -s nullglob
  for program in "$build"/tests/fuzz/fuzz_*; do
    [[ -x $program && -f $program ]] && targets+=("$(basename "$program")")
  done
fi
if ((${#targets[@]} == 0)); then
  echo "no fuzz targets built"
  exit 0
fi

for name in "${targets[@]}"; do
  program=$build/tests/fuzz/$name
  [[ -x $program ]] || { echo "$name is not built in $build" >&2; exit 1; }
  seeds="tests/fuzz/corpus/${name#fuzz_}"
  if [[ -n $corpus_root ]]; then
    corpus=$corpus_root/$name
    mkdir -p "$corpus"
    throwaway=
  else
    corpus=$(mktemp -d)
    throwaway=$corpus
  fi
  [[ -d $seeds ]] && cp -rn "$seeds"/. "$corpus"/
  artifacts="$build/fuzz-artifacts/$name"
  mkdir -p "$artifacts"
  # A campaign's log and the short run's apart: test.sh may run while a
  # campaign goes on.
  log="$artifacts/${throwaway:+short-}run.log"
  if [[ -n $runs ]]; then
    limit=(-runs="$runs")
    echo "-- $name for $runs inputs, corpus $corpus ($(find "$corpus" -type f | wc -l) inputs)"
  else
    limit=(-max_total_time="$seconds")
    echo "-- $name for ${seconds}s, corpus $corpus ($(find "$corpus" -type f | wc -l) inputs)"
  fi
  status=0
  "$program" "${limit[@]}" -timeout=10 -rss_limit_mb=2048 -print_final_stats=1 \
    -artifact_prefix="$artifacts/" "$corpus" >"$log" 2>&1 || status=$?
  inputs=$(find "$corpus" -type f | wc -l)
  [[ -n $throwaway ]] && rm -rf "$throwaway"
  if ((status != 0)); then
    tail -n 60 "$log"
    echo "$name failed; the input that broke it is in $artifacts" >&2
    exit 1
  fi
  executed=$(sed -n 's/^stat::number_of_executed_units: *//p' "$log" | tail -n 1)
  spent=$(sed -n 's/^Done [0-9]* runs in \([0-9]*\) second.*/\1/p' "$log" | tail -n 1)
  coverage=$(grep -o 'cov: [0-9]*' "$log" | tail -n 1 || true)
  rate=$(( ${executed:-0} / (${spent:-0} > 0 ? ${spent:-1} : 1) ))
  echo "$name: ${executed:-?} inputs in ${spent:-?} s, $rate exec/s, $coverage, corpus $inputs inputs"
done
