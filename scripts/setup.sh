#!/usr/bin/env bash
# Installs what is missing (Debian 12 packages), then configures and builds.
#   scripts/setup.sh [BUILD_DIR] [extra cmake options...]
set -euo pipefail
cd "$(dirname "$0")/.."

packages=(build-essential cmake pkg-config tcl8.6-dev tk8.6-dev libagg-dev libfreetype-dev
          libfontconfig-dev fontconfig fonts-dejavu-core fonts-lohit-deva libx11-dev libxext-dev libpng-dev libturbojpeg0-dev libwebp-dev libdeflate-dev libgtest-dev googletest libbenchmark-dev
          xvfb xauth tcl-thread tk man-db)
# Coverage-guided fuzzing (scripts/libfuzz.sh): clang and its libFuzzer runtime.
packages+=(clang libclang-rt-14-dev)
# The SIMD kernels, and the cross compiler that checks they build for Arm.
packages+=(libhwy-dev g++-aarch64-linux-gnu)
# The scene benchmark compares with cairo's image surface.
packages+=(libcairo2-dev)
# The layout benchmark compares with Pango over cairo.
packages+=(libpango1.0-dev)
# Text layout: shaping, bidirectional text, line breaks; and the Devanagari
# and CJK faces its tests lay out with.
packages+=(libharfbuzz-dev libfribidi-dev libunibreak-dev fonts-wqy-microhei)
missing=()
for p in "${packages[@]}"; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if [ ${#missing[@]} -gt 0 ]; then
    if [ "$(id -u)" -eq 0 ]; then
        echo "setup: installing ${missing[*]}"
        apt-get update -qq
        DEBIAN_FRONTEND=noninteractive apt-get install -y -qq "${missing[@]}" >/dev/null
    else
        echo "setup: these packages are missing; install them with:"
        echo "  sudo apt-get install -y ${missing[*]}"
        exit 1
    fi
fi

build=${1:-build}
shift || true
cmake -S . -B "$build" -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
cmake --build "$build" -j "$(nproc)"
