#!/usr/bin/env bash
# Installs what is missing, builds, and runs the whole suite twice: in the
# normal build and in a build with AddressSanitizer and UndefinedBehaviorSanitizer,
# then a bounded fuzzing campaign in the sanitizer build.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build -DVELLUM_BENCH=ON
scripts/setup.sh build-asan -DVELLUM_SANITIZE=ON -DVELLUM_BENCH=OFF -DCMAKE_BUILD_TYPE=Debug
status=0
scripts/with-display.sh ctest --test-dir build --output-on-failure -j "$(nproc)" || status=1
echo "== sanitizer build =="
scripts/with-display.sh ctest --test-dir build-asan --output-on-failure -j "$(nproc)" || status=1
echo "== fuzzing, bounded campaign (sanitizer build) =="
scripts/fuzz.sh build-asan -commands 20000 -jobs 8 || status=1
exit $status
