#!/usr/bin/env bash
# Builds the libraries and the benchmarks, then runs the scene benchmark
# (S1-S5 on one core and on all cores: ours with reused and with fresh
# values, stock AGG, cairo), the gradient spans alone, the per-call benchmark, the surfaces' commands
# against the drawing object's, S2 and S3 on a surface in bands, the text layout benchmark, showing a
# 1920x1080 frame, the live chart and PNG files (written and read, against
# libpng), under a display when there is none.
#   bench/run.sh [BUILD_DIR] [scene_bench options...]
set -euo pipefail
cd "$(dirname "$0")/.."
build=${1:-build}
shift || true
scripts/setup.sh "$build" >/dev/null
# The scenes on one core (the worker pool sizes itself from the CPU
# affinity mask, so it runs no second thread) and on all of them.
core=$(( $(nproc) > 3 ? 3 : 0 ))
echo "== scenes on one core (taskset -c $core) =="
scripts/with-display.sh taskset -c "$core" "$build/bench/scene_bench" "$@"
echo "== scenes on all $(nproc) cores =="
scripts/with-display.sh "$build/bench/scene_bench" "$@"
# The gradient spans alone, on every instruction set, on one core.
taskset -c "$core" "$build/bench/gradient_bench"
scripts/with-display.sh tclsh8.6 bench/calls.tcl "$build"
tclsh8.6 bench/surface.tcl "$build"
# S2 and S3 drawn on a surface in bands on 8 cores (and drawn at once on the
# calling thread), against stock AGG on one core in the same run.
if [ "$(nproc)" -gt 8 ]; then bandcores=1-8; else bandcores=0-$(( $(nproc) - 1 )); fi
scripts/with-display.sh taskset -c "$bandcores" tclsh8.6 bench/bands.tcl "$build" "$core"
# Text through the layout layer (S5 with and without it, S6 against Pango).
"$build/bench/layout_bench"
# A screen that holds three 1920 x 1080 windows.
VELLUM_SCREEN=1920x3300x24 scripts/with-display.sh "$build/bench/show_bench"
VELLUM_SCREEN=1920x2200x24 scripts/with-display.sh wish bench/live.tcl "$build"
# PNG: the 2000 x 1500 map written and read by the companion and by libpng.
"$build/bench/png_bench"
