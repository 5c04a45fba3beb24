#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# Calls go one way: flow -> windows -> video -> platform, and inside the
# platform terminal -> runtime -> machine. Each room may include only the
# headers of the rooms it stands on.
set -euo pipefail
cd "$(dirname "$0")/.."

declare -A allowed=(
  [platform/machine]="platform/page.hpp platform/machine/"
  [platform/runtime]="platform/page.hpp platform/machine/ platform/runtime/"
  [platform/terminal]="platform/page.hpp platform/machine/ platform/runtime/ platform/terminal/"
  [video]="platform/page.hpp platform/machine/ video/"
  [windows]="platform/page.hpp platform/runtime/ video/ windows/"
  [flow]="platform/runtime/ windows/ flow/"
)
# The program's entry starts the terminal session and nothing else of it.
exceptions="flow/main.cpp:platform/terminal/session.hpp"

status=0
for room in "${!allowed[@]}"; do
  for file in "$room"/*.cpp "$room"/*.hpp; do
    [ -e "$file" ] || continue
    while read -r header; do
      ok=0
      for prefix in ${allowed[$room]}; do [[ $header == "$prefix"* ]] && ok=1; done
      [[ " $exceptions " == *" $file:$header "* ]] && ok=1
      if [ $ok = 0 ]; then
        echo "$file includes $header, which $room may not use" >&2
        status=1
      fi
    done < <(sed -n 's/^#include "\(.*\)"/\1/p' "$file")
  done
done
grep -q '#include "' platform/page.hpp && { echo "platform/page.hpp includes a project header" >&2; status=1; }
exit $status
