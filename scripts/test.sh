#!/usr/bin/env bash
# Configures, builds and runs every test: the full build with its CTest
# suite, the reader library's tests under ASan and UBSan, the Windows DLLs
# (MinGW-w64, i686 and x86_64) with a check of their export tables, and a
# short, bounded run of each fuzz target.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=${JOBS:-$(nproc)}

echo "== Windows DLLs (MinGW-w64)"
for arch in i686 x86_64; do
  cmake --preset "mingw-$arch" >/dev/null
  cmake --build --preset "mingw-$arch" -j "$jobs"
  bash scripts/check-exports.sh "build/mingw-$arch/reader/tagport.dll" "$arch"
done

echo "== fuzz targets"
cmake --preset fuzz >/dev/null
cmake --build --preset fuzz -j "$jobs"
bash scripts/run-fuzzers.sh build/fuzz

echo "== reader library under ASan and UBSan"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

echo "== full build and tests"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default
