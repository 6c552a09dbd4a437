#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite twice: in the
# normal build and in a build with AddressSanitizer and UndefinedBehaviorSanitizer.
# The thread, identity, surface and deferred drawing tests run a third time,
# in a ThreadSanitizer build of the libraries they need; then a bounded
# fuzzing campaign runs in the sanitizer build, and each coverage-guided fuzz
# target runs for 30 s in its own clang build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build -DVELLUM_BENCH=ON
scripts/setup.sh build-asan -DVELLUM_SANITIZE=ON -DVELLUM_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
status=0
scripts/with-display.sh ctest --test-dir build --output-on-failure -j "$(nproc)" || status=1
echo "== sanitizer build =="
scripts/with-display.sh ctest --test-dir build-asan --output-on-failure -j "$(nproc)" || status=1
echo "== thread sanitizer build: the thread, identity, surface and deferred drawing tests =="
cmake -S . -B build-tsan -DVELLUM_TSAN=ON -DVELLUM_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug >/dev/null
cmake --build build-tsan -j "$(nproc)" --target Vellum Photolink Vellumkit Vellumtest
scripts/with-display.sh ctest --test-dir build-tsan -R '^tcl\.(threads|identity|surface|deferred)$' --output-on-failure || status=1
echo "== fuzzing, bounded campaign (sanitizer build) =="
scripts/fuzz.sh build-asan -commands 20000 -jobs 8 || status=1
echo "== coverage-guided fuzzing, 30 s per target (libFuzzer build) =="
scripts/libfuzz.sh all -max_total_time=30 || status=1
exit $status
