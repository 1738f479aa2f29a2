#!/usr/bin/env bash
# Checks that windows hold no writing SQL: fails when a window source (tf*.cpp outside tests)
# has a string literal starting with insert, update, delete, create, alter or drop.
# Usage: scripts/windowsql.sh [source folder]
set -uo pipefail
cd "${1:-$(dirname "$0")/..}"

found=$(find . -path ./tests -prune -o -path ./build -prune -o -name 'tf*.cpp' -print0 |
  xargs -0 -r grep -HinE '(^|[^[:alnum:]_])R?"(\()?[[:space:]]*(insert|update|delete|create|alter|drop)([[:space:]]|"|$)')
if [ -n "$found" ]; then
  echo "Windows with writing SQL (move it into the data module):"
  echo "$found"
  exit 1
fi
