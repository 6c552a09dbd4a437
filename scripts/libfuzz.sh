#!/usr/bin/env bash
# Coverage-guided fuzzing with libFuzzer (clang, with AddressSanitizer and
# UndefinedBehaviorSanitizer), in a build directory of its own:
#   scripts/libfuzz.sh TARGET [libFuzzer options...]   one campaign, e.g.
#   scripts/libfuzz.sh commands -max_total_time=3600 -fork=4
#   scripts/libfuzz.sh all [options...]                every target in turn
# The bounded run of scripts/test.sh is `scripts/libfuzz.sh all -max_total_time=30`.
# Targets: png, jpeg and webp (the picture readers), font (font files given by
# path), svgpath (SVG path data and path geometry), values (colour, number,
# list and matrix parsing), commands (command sequences in an embedded
# interpreter). A target's working corpus is
# build-libfuzz/corpus/TARGET, seeded from tests/libfuzzer/corpus/TARGET and
# tests/libfuzzer/regressions/TARGET; what fails lands in
# build-libfuzz/crashes/TARGET/. Each crash input, once mended, goes into
# tests/libfuzzer/regressions/TARGET, where every test suite replays it.
# Set LIBFUZZ_BUILD to use another build directory. For long campaigns of the
# targets whose inputs touch much code (values, commands, font), libFuzzer's
# plain scheduler (-entropic=0) runs about twice as many inputs a second.
set -euo pipefail
cd "$(dirname "$0")/.."
build=${LIBFUZZ_BUILD:-build-libfuzz}
if [ $# -lt 1 ]; then
    sed -n '2,/^set -euo/p' "$0" | sed '$d'
    exit 2
fi
target=$1
shift
if [ ! -f "$build/CMakeCache.txt" ]; then
    CC=clang CXX=clang++ cmake -S . -B "$build" -DVELLUM_LIBFUZZER=ON -DVELLUM_BENCH=OFF \
        -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
fi
cmake --build "$build" -j "$(nproc)" >/dev/null

# A block a script asks for past 1 GB is refused (the library reports it
# as a Tcl error), so that what the scripts choose to allocate never passes
# the fuzzer's memory limits; anything else past them is a finding.
export ASAN_OPTIONS=${ASAN_OPTIONS:-allocator_may_return_null=1:max_allocation_size_mb=1024:detect_leaks=1:suppressions=$PWD/tests/libfuzzer/asan.supp}
export LSAN_OPTIONS=${LSAN_OPTIONS:-suppressions=$PWD/tests/libfuzzer/lsan.supp}
export UBSAN_OPTIONS=${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}

run() {
    local t=$1
    shift
    local corpus=$build/corpus/$t crashes=$build/crashes/$t
    mkdir -p "$corpus" "$crashes"
    # The seeds, and the mended crash inputs where a target has any (git
    # keeps no empty folder).
    local seeds=()
    for d in tests/libfuzzer/corpus/"$t" tests/libfuzzer/regressions/"$t"; do
        [ -d "$d" ] && seeds+=("$d")
    done
    local extra=()
    if [ "$t" = values ] || [ "$t" = commands ]; then
        # Tcl's object caches make every input look as if it kept memory, so
        # the leak check after each input would scan the heap every time;
        # the check at the end of the run stays.
        extra+=(-detect_leaks=0)
    fi
    if [ "$t" = font ]; then
        # The seeds are small faces (subsets of Debian's DejaVu and Lohit
        # faces, made with fontTools' subsetter), each behind a byte of
        # knobs; whole faces would make every execution parse 700 KB.
        extra+=(-max_len=65536)
    fi
    echo "== libFuzzer: $t $*"
    "$build/fuzzers/${t}_fuzzer" "$corpus" "${seeds[@]}" -artifact_prefix="$crashes/" -timeout=25 \
        -rss_limit_mb=4096 -malloc_limit_mb=2048 -print_final_stats=1 "${extra[@]}" "$@"
}

if [ "$target" = all ]; then
    status=0
    for t in png jpeg webp font svgpath values commands; do
        run "$t" "$@" || status=1
    done
    exit $status
fi
run "$target" "$@"
