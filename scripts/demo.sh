#!/usr/bin/env bash
# Installs what is missing, builds, and runs the demo gallery: in a window
# when there is a display, else as PNG files in out/ (drawn under a private Xvfb).
#   scripts/demo.sh [--png DIR]
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh build -DVELLUM_BENCH=OFF
export VELLUM_BUILD=$PWD/build
if [ $# -eq 0 ] && [ -z "${DISPLAY:-}" ]; then
    set -- --png out
fi
exec scripts/with-display.sh wish demo/demo.tcl "$@"
