#!/usr/bin/env bash
# The soak run (tests/soak/soak.tcl) against one build: a million mixed
# commands in one interpreter by default, with the resident size to stay
# within 2 MB of where it was after the warm-up.
#   scripts/soak.sh [BUILD_DIR] [-commands N] [-warmup FRACTION] [-limit KB] [-tidy 0|1]
# The run renames away the commands that name deleted objects, as a tidy
# script does; -tidy 0 keeps them (see tests/soak/soak.tcl).
# In a sanitizer build the run also must give no sanitizer report; its
# resident size then includes the sanitizer's quarantine of freed memory,
# kept small here so that it fills during the warm-up.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
if grep -q '^VELLUM_SANITIZE:BOOL=ON' "$build/CMakeCache.txt" 2>/dev/null; then
    export LD_PRELOAD
    LD_PRELOAD=$(${CXX:-c++} -print-file-name=libasan.so)
    export ASAN_OPTIONS=detect_leaks=0:abort_on_error=1:quarantine_size_mb=8
    export UBSAN_OPTIONS=print_stacktrace=1:halt_on_error=1
fi
exec tclsh8.6 tests/soak/soak.tcl "$build" "$@"
