#!/usr/bin/env bash
# Installs what the project needs on Debian 12 (quick when all is present) and builds it into build/:
# the targets given as arguments, or everything. Only the installation asks for sudo.
set -euo pipefail
cd "$(dirname "$0")/.."

PACKAGES=(
  g++ cmake ninja-build ccache pkg-config git
  qt6-base-dev qt6-base-dev-tools qt6-qpa-plugins libgl-dev qt6-charts-dev qt6-svg-dev
  firebird3.0-server-core firebird3.0-server firebird3.0-utils libfbclient2 firebird-dev
  libgtest-dev libgmock-dev
  libsane-dev sane-utils
  libcurl4-openssl-dev openssl ca-certificates libzip-dev libzint-dev libqpdf-dev nettle-dev qpdf poppler-utils p7zip-full unzip
  qt6-webengine-dev libqt6webenginecore6-bin
  fonts-dejavu-core fonts-liberation2 xvfb xauth qt6-translations-l10n
  cups cups-client cups-filters
)

missing=()
for p in "${PACKAGES[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO="sudo"
  echo "Instalando: ${missing[*]}"
  # sudo drops the environment: the variable goes through env. Nothing may ask on standard input.
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get update -qq </dev/null
  $SUDO env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq --no-install-recommends "${missing[@]}" </dev/null >/dev/null
fi

[ -z "${SKIP_BUILD:-}" ] || exit 0
BUILD_DIR=${BUILD_DIR:-build}
cmake -S . -B "$BUILD_DIR" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
targets=()
for t in "$@"; do targets+=(--target "$t"); done
cmake --build "$BUILD_DIR" -j "$(nproc)" "${targets[@]}"
