#!/usr/bin/env bash
# Builds Korvel and runs every test headless. Installs the packages it needs first.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
export QT_QPA_PLATFORM=offscreen
cd "$BUILD_DIR"
# Most of a test is waiting on the site, timers and the engine (the suite keeps a load below one per
# core at one test per core), so four run per core.
ctest --output-on-failure --timeout 900 -j "${KORVEL_TEST_JOBS:-$(($(nproc) * 4))}" "$@"
