#!/usr/bin/env bash
# Checks that #include lines point one way: apps -> shell -> feature folders -> core. Fails when core
# includes a feature folder or the shell, the shell includes a feature folder, or a feature folder
# includes the shell or a sibling feature folder. Feature folders reach each other through the doors in
# core (core/visitregistry.h, core/doors.h). Usage: scripts/deps.sh [source folder]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# Sibling includes let through one by one, as "file:included file" (visit/tfx.cpp:patients/tfy.h), each
# with the reason it cannot go through a door. None today.
ALLOWED=""

folders=()
for dir in */; do
  dir=${dir%/}
  case $dir in apps | tests | bench | scripts) continue ;; esac
  [ -f "$dir/CMakeLists.txt" ] && folders+=("$dir")
done

grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' "${folders[@]}" --include='*.h' --include='*.cpp' |
  awk -v folders="${folders[*]}" -v allowed="$ALLOWED" '
    BEGIN {
      n = split(folders, f, " "); for (i = 1; i <= n; ++i) ours[f[i]] = 1
      n = split(allowed, a, " "); for (i = 1; i <= n; ++i) ok[a[i]] = 1
    }
    {
      file = $0; sub(/:.*/, "", file)
      included = $0; sub(/^[^"]*"/, "", included); sub(/".*/, "", included)
      from = file; sub(/\/.*/, "", from)
      to = included; sub(/\/.*/, "", to)
      if (to == from || !(to in ours)) next
      if (from == "core") bad = 1
      else if (to == "core") bad = 0
      else if (from == "shell" || to == "shell") bad = 1
      else bad = !((file ":" included) in ok)
      if (bad) { print from " includes " to ": " $0; status = 1 }
    }
    END { exit status }'
