#!/usr/bin/env bash
# Sets up everything, builds, and runs every test: the program's tests (windows on a
# virtual display when there is none), the movie's tests, the core tests once more with
# AddressSanitizer and UndefinedBehaviorSanitizer, and each fuzz target for a short time.
set -euo pipefail
cd "$(dirname "$0")"
scripts/install-deps.sh
jobs=$(nproc)

echo "== Build (benchmarks too, so that they keep building) and test"
cmake -S . -B build -DCMAKE_BUILD_TYPE=RelWithDebInfo -DBRENNIX_BENCH=ON >/dev/null
cmake --build build -j"$jobs"
. scripts/xvfb.sh
brennix_ensure_display
ctest --test-dir build --output-on-failure -j"$jobs"

echo "== Core tests with AddressSanitizer and UndefinedBehaviorSanitizer"
cmake -S . -B build-sanitize -DBRENNIX_GUI=OFF -DBRENNIX_SANITIZE=ON >/dev/null
cmake --build build-sanitize -j"$jobs"
ASAN_OPTIONS=detect_leaks=1 UBSAN_OPTIONS=print_stacktrace=1 \
    LSAN_OPTIONS=suppressions="$PWD/tests/support/lsan.supp" \
    ctest --test-dir build-sanitize --output-on-failure -j"$jobs" -L core

echo "== Fuzzing every reader of outside input (15 s each)"
CC=clang CXX=clang++ cmake -S . -B build-fuzz -DBRENNIX_GUI=OFF -DBRENNIX_FUZZ=ON \
    -DBRENNIX_FUZZ_SECONDS=15 >/dev/null
cmake --build build-fuzz -j"$jobs" --target fuzz_data_file_seeds fuzz_read_data_file \
    fuzz_invoke_xml fuzz_json fuzz_version_inf fuzz_version_compare
ctest --test-dir build-fuzz --output-on-failure -L fuzz
