#!/usr/bin/env bash
# System calls per rf_get_status exchange on the calling thread: runs the
# serial benchmarks of bench_reader under strace, one at a time, and counts
# the benchmark thread's calls from its first STX handshake to its last
# write, per STX handshake (one per exchange). The simulator's thread and the
# benchmark's own clock readings are left out.
#
#   bench/reader/syscalls_per_exchange.sh build/default/bench/reader/bench_reader
#
# Needs strace. Prints one line per benchmark:
#   BM_SerialGetStatus: 12.1 system calls per exchange (write 4.0, read 3.5, ...)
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
    # One exchange: from an STX handshake to the next one. Exchanges that
    # hold the setting up or ending of a benchmark run (threads, pipes,
    # locks, memory) are not counted.
    function close_exchange() {
      if (open_exchange && !setup) {
        exchanges++
        for (call in current) calls[call] += current[call]
      }
      delete current
      setup = 0
    }
    /^write\([0-9]+, "\\2", 1\)/ { close_exchange(); open_exchange = 1 }
    !open_exchange { next }
    /^clock_gettime\(CLOCK_(THREAD|PROCESS)_CPUTIME_ID/ { next }
    /^(clone3|futex|pipe2|flock|fcntl|mmap|munmap|mprotect|madvise|exit_group|rt_sigprocmask|\+\+\+)/ { setup = 1 }
    { call = $0; sub(/\(.*/, "", call); current[call]++ }
    END {
      setup = 1  # the last one runs into the end of the benchmark
      close_exchange()
      if (exchanges == 0) { print name ": no exchange seen"; exit }
      total = 0
      for (call in calls) total += calls[call]
      line = sprintf("%s: %.2f system calls per exchange over %d exchanges (", name, total / exchanges, exchanges)
      n = 0
      for (call in calls) line = line sprintf("%s%s %.2f", n++ ? ", " : "", call, calls[call] / exchanges)
      print line ")"
    }' "$work/t.$main"
done
