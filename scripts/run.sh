#!/usr/bin/env bash
# Installs, builds and starts clinora.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh
exec "${BUILD_DIR:-build}/apps/clinora/clinora" "$@"
