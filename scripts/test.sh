#!/usr/bin/env bash
# Installs, builds and runs every test.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
export QT_QPA_PLATFORM=offscreen
export QTWEBENGINE_DISABLE_SANDBOX=1  # Chromium refuses to run as root with its sandbox
ctest --test-dir "${BUILD_DIR:-build}" --output-on-failure -j "$(nproc)" </dev/null
