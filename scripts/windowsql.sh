#!/usr/bin/env bash
# Checks that windows leave SQL to the data modules. Fails when a window source
#  - has SQL text: a string literal starting with select, with, insert, update, delete, merge, create,
#    alter, recreate, drop, execute, grant, revoke or set generator;
#  - posts a dataset or commits or rolls back a transaction (.Post, .Commit, .CommitRetaining,
#    .Rollback, .RollbackRetaining), or runs statements or units through the data layer's helpers
#    (ExecSql, ExecMain, ExecDocs, CommitMain, CommitDosBases, MainUnit, UnitOfWork, ...).
# A window source is a tf*.cpp file, or any other .cpp file whose text or header includes a Qt Widgets
# header or one of core/widgets/. Comment lines are not looked at. tests, bench and core/db are left out.
# Usage: scripts/windowsql.sh [source folder]
set -uo pipefail
cd "${1:-$(dirname "$0")/..}"

widgets='#include [<"](Q(Dialog|Widget|MainWindow|Frame|PushButton|Label|LineEdit|TableView|TableWidget|TabWidget|VBoxLayout|HBoxLayout|GridLayout|FormLayout|ToolButton|CheckBox|ComboBox|Menu|MenuBar|Splitter|ScrollArea|GroupBox|TextEdit|PlainTextEdit|ListWidget|TreeWidget|TreeView|ListView|RadioButton|SpinBox|StackedWidget|ToolBar|StatusBar|DialogButtonBox)>|core/widgets/)'
sql='(^|[^[:alnum:]_])R?"(\()?[[:space:]]*(select|with|insert|update|delete|merge|create|alter|recreate|drop|execute|grant|revoke|set[[:space:]]+generator)([[:space:]]|"|$)'
calls='((\.|->)(Post|Commit|CommitRetaining|Rollback|RollbackRetaining|ExecSQL)[[:space:]]*\()|(\b(ExecSQL|ExecSql|ExecMain|ExecDocs|CommitMain|CommitDocs|PostMain|PostField|CommitDosBases|MainUnit|TransactionUnit|RunUnit|UnitOfWork|EnSavepoint)\b)'

windows=()
while IFS= read -r -d '' f; do
  header="${f%.cpp}.h"
  if [[ $(basename "$f") == tf* ]] || grep -qE "$widgets" "$f" || { [ -f "$header" ] && grep -qE "$widgets" "$header"; }; then
    windows+=("$f")
  fi
done < <(find . \( -path ./tests -o -path ./build -o -path ./bench -o -path ./core/db -o -path ./.git \) -prune -o \
  -name '*.cpp' -print0 | sort -z)

found=""
if [ ${#windows[@]} -gt 0 ]; then
  found=$(grep -HnE -e "$calls" "${windows[@]}" | grep -viE '^[^:]+:[0-9]+:[[:space:]]*//')
  found+=$'\n'$(grep -HinE -e "$sql" "${windows[@]}" | grep -viE '^[^:]+:[0-9]+:[[:space:]]*//')
  found=$(sort -t: -k1,1 -k2,2n -u <<<"$found" | sed '/^$/d')
fi
if [ -n "$found" ]; then
  echo "Windows with SQL (move it into the data module):"
  echo "$found"
  exit 1
fi
