#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Configures, builds and runs every test: the full build with its CTest
# suite (a short day at the front desk, tools/desksoak, among them), the
# reader library's tests under ASan and UBSan, the Windows DLLs
# (MinGW-w64, i686 and x86_64) with a check of their export tables and the
# x86_64 DLL's test program under wine, a short, bounded run of each fuzz
# target, and the Debian packages built from the full build and tested as a
# user installs them. First of all, the C and C++ sources must be formatted.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh

jobs=${JOBS:-$(nproc)}

echo "== formatting and the licence line"
bash scripts/check-format.sh
bash scripts/check-licence.sh

echo "== Windows DLLs (MinGW-w64)"
for arch in i686 x86_64; do
  cmake --preset "mingw-$arch" >/dev/null
  cmake --build --preset "mingw-$arch" -j "$jobs"
  bash scripts/check-exports.sh "build/mingw-$arch/reader/tagport.dll" "$arch"
done

echo "== fuzz targets"
cmake --preset fuzz >/dev/null
# Only the fuzz targets (and what they link); the rest is built in the other presets.
mapfile -t fuzz_targets < <(ninja -C build/fuzz -t targets all | sed -n 's/^\(fuzz_[A-Za-z0-9_]*\): phony$/\1/p' | sort -u)
if ((${#fuzz_targets[@]})); then
  cmake --build --preset fuzz -j "$jobs" --target "${fuzz_targets[@]}"
fi
bash scripts/run-fuzzers.sh build/fuzz

echo "== reader library under ASan and UBSan"
cmake --preset asan >/dev/null
cmake --build --preset asan -j "$jobs"
ctest --preset asan -j "$jobs"

echo "== full build and tests"
cmake --preset default >/dev/null
cmake --build --preset default -j "$jobs"
ctest --preset default

echo "== tagport.dll under wine"
bash scripts/test-dll-wine.sh build/mingw-x86_64 build/default/tools/tagsim/tagsim

echo "== Debian packages"
bash scripts/build-packages.sh
bash scripts/check-packages.sh build/packages build/default/tools/tagsim/tagsim
