#!/usr/bin/env bash
# Runs a fuzzing campaign against one build (default: the sanitizer build):
#   scripts/fuzz.sh [BUILD_DIR] [-commands N] [-seed S] [-jobs J] [other tests/fuzz/fuzz.tcl options]
# A bounded campaign is about 20,000 commands (the default); a long one:
#   scripts/fuzz.sh build-asan -commands 1000000 -seed 7
# Failing scripts, cut down to what still fails, land in BUILD_DIR/fuzz-out.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build-asan}
shift || true
preload=()
if grep -q '^VELLUM_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    # Only the children get the sanitizer runtime, not Xvfb or this shell.
    preload=(-preload "$(${CXX:-c++} -print-file-name=libasan.so)")
fi
exec scripts/with-display.sh tclsh8.6 tests/fuzz/fuzz.tcl -build "$build" "${preload[@]}" "$@"
