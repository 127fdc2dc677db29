#!/usr/bin/env bash
# Builds Korvel and starts it. Installs the packages it needs first.
set -euo pipefail
cd "$(dirname "$0")"
bash scripts/install-deps
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null
cmake --build "$BUILD_DIR" -j "$(nproc)"
cd "$BUILD_DIR/bin"
exec ./korvel
