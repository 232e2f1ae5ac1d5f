#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# System calls per rf_get_status exchange on the calling thread: runs the
# serial benchmarks of bench_reader under strace, one at a time, cuts the
# benchmark thread's calls into exchanges and counts them, traced exchanges
# apart. The simulator's thread and the benchmark's own clock readings are
# left out.
#
#   bench/reader/syscalls_per_exchange.sh build/default/bench/reader/bench_reader
#
# Needs strace. Prints a line per benchmark (and kind of exchange):
#   BM_SerialGetStatus: 11.18 system calls per exchange over 550 exchanges (write 4.00, ...)
set -euo pipefail
bench=$(realpath "$1")
shift
benchmarks=("$@")
((${#benchmarks[@]})) || benchmarks=(BM_SerialGetStatus BM_SerialGetStatusFloor BM_SerialGetStatusTraced)
command -v strace >/dev/null || { echo "syscalls_per_exchange: strace is not installed" >&2; exit 1; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for name in "${benchmarks[@]}"; do
  rm -rf "$work"/t.*
  if ! strace -ff -o "$work/t" "$bench" --benchmark_filter="^$name\$|^$name/" --benchmark_min_time=0.2 \
    >"$work/out" 2>&1; then
    echo "$name: bench_reader failed" >&2
    cat "$work/out" >&2
    exit 1
  fi
  grep -q "^$name" "$work/out" || { echo "$name: no such benchmark"; continue; }
  # The main thread runs the benchmark; its thread ID is the process ID,
  # the smallest of the run.
  main=$(find "$work" -name 't.*' | sed 's/.*\.//' | sort -n | head -n 1)
  awk -v name="$name" '
    # The calls, the benchmark clock readings left out.
    /^clock_gettime\(CLOCK_(THREAD|PROCESS)_CPUTIME_ID/ { next }
    { n++; text[n] = $0; call[n] = $0; sub(/\(.*/, "", call[n]) }
    END {
      # An exchange begins with its STX handshake, or with the purge just
      # before it, or with the trace line of its command before that (the
      # trace opens, writes and closes its file for each line).
      for (i = 1; i <= n; i++) {
        if (text[i] !~ /^write\([0-9]+, "\\2", 1\)/) continue
        first = i
        if (first > 1 && text[first - 1] ~ /TCFLSH/) first--
        if (first > 3 && call[first - 3] == "openat" && text[first - 2] ~ /^write\([0-9]+, "tagport [0-9.]+ #[0-9]+ > / &&
            call[first - 1] == "close") {
          first -= 3
        }
        starts[++exchanges_seen] = first
      }
      starts[exchanges_seen + 1] = n + 1
      # The last one runs into the end of the benchmark; exchanges that hold
      # the setting up or ending of a benchmark run (threads, pipes, locks,
      # memory) are not counted.
      for (e = 1; e < exchanges_seen; e++) {
        setup = 0
        traced = 0
        for (i = starts[e]; i < starts[e + 1]; i++) {
          if (call[i] ~ /^(clone3|futex|pipe2|flock|fcntl|mmap|munmap|mprotect|madvise|exit_group|rt_sigprocmask|\+\+\+)$/) setup = 1
          if (call[i] == "openat") traced = 1
        }
        if (setup) continue
        kind = traced ? "traced" : "untraced"
        counted[kind]++
        for (i = starts[e]; i < starts[e + 1]; i++) calls[kind, call[i]]++
      }
      for (kind in counted) {
        total = 0
        line = ""
        for (key in calls) {
          split(key, part, SUBSEP)
          if (part[1] != kind) continue
          total += calls[key]
          line = line sprintf("%s%s %.2f", line == "" ? "" : ", ", part[2], calls[key] / counted[kind])
        }
        printf "%s%s: %.2f system calls per exchange over %d exchanges (%s)\n", name,
          kind == "traced" ? " (traced)" : "", total / counted[kind], counted[kind], line
      }
      if (length(counted) == 0) print name ": no exchange seen"
    }' "$work/t.$main"
done
