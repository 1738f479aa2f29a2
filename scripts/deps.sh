#!/usr/bin/env bash
# Checks that #include lines point one way: apps -> shell -> feature folders -> core. Fails when core
# includes a feature folder or the shell, the shell includes a feature folder, or a feature folder
# includes the shell or a sibling feature folder. Usage: scripts/deps.sh [source folder]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# Sibling includes the design calls for, as "folder:sibling" (the visit window hosting billing's tab, say).
# The visit window checks a new patient with the patients folder's check window.
# The visit window opens the text-key window of the admin folder.
ALLOWED="visit:patients visit:admin"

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
      from = $0; sub(/\/.*/, "", from)
      to = $0; sub(/^[^"]*"/, "", to); sub(/\/.*/, "", to)
      if (to == from || !(to in ours)) next
      if (from == "core") bad = 1
      else if (to == "core") bad = 0
      else if (from == "shell" || to == "shell") bad = 1
      else bad = !((from ":" to) in ok)
      if (bad) { print from " includes " to ": " $0; status = 1 }
    }
    END { exit status }'
