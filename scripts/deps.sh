#!/usr/bin/env bash
# Checks that #include lines point one way: apps -> shell -> feature folders -> core. Fails when core
# includes a feature folder or the shell, the shell includes a feature folder, or a feature folder
# includes the shell or a sibling feature folder. Usage: scripts/deps.sh [source folder]
set -euo pipefail
cd "${1:-$(dirname "$0")/..}"

# Sibling includes the design calls for, as "folder:sibling" (the visit window hosting billing's tab, say).
ALLOWED=""

status=0
for dir in */; do
  from=${dir%/}
  case $from in apps | tests | bench | scripts) continue ;; esac
  [ -f "$from/CMakeLists.txt" ] || continue
  while IFS= read -r hit; do
    to=$(sed -E 's/^[^:]*:[0-9]+:[[:space:]]*#[[:space:]]*include[[:space:]]*"([^/"]+)\/.*/\1/' <<<"$hit")
    [ "$to" = "$from" ] && continue
    [ -d "$to" ] || continue  # not one of ours
    case $from:$to in
      core:*) ;;
      shell:core | *:core) continue ;;
      shell:*) ;;
      *:shell) ;;
      *) [[ " $ALLOWED " == *" $from:$to "* ]] && continue ;;
    esac
    echo "$from includes $to: $hit"
    status=1
  done < <(grep -rnE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"[^/"]+/' "$from" --include='*.h' --include='*.cpp' || true)
done
exit $status
