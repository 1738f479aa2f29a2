#!/usr/bin/env bash
# Installs, builds the two programs (not the tests and benchmarks) and starts clinora.
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh clinora citaria kl_web
exec "${BUILD_DIR:-build}/apps/clinora/clinora" "$@"
