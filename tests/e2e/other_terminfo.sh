#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The unit tests on a terminfo database that differs from this machine's in
# harmless ways, as another distribution's may: xterm-256color,
# tmux-256color and screen-256color with sgr0=\E[m and cnorm=\E[?25h,
# compiled with tic and put first through TERMINFO.
set -euo pipefail
BUILD=${1:?the build tree}
for tool in infocmp tic ctest; do
  command -v "$tool" >/dev/null || { echo "no $tool: skipped"; exit 77; }
done
WORK=$(mktemp -d)
trap 'rm -rf "$WORK"' EXIT
for entry in xterm-256color tmux-256color screen-256color; do
  infocmp -x -1 "$entry" >"$WORK/$entry.src" || { echo "no $entry here: skipped"; exit 77; }
  sed -i -e 's/^\tsgr0=.*/\tsgr0=\\E[m,/' -e 's/^\tcnorm=.*/\tcnorm=\\E[?25h,/' "$WORK/$entry.src"
  tic -x -o "$WORK/terminfo" "$WORK/$entry.src"
done
# The database is the one read: the entries show the changed strings.
for entry in xterm-256color tmux-256color screen-256color; do
  TERMINFO=$WORK/terminfo infocmp -x -1 "$entry" | grep -qxF $'\tsgr0=\\E[m,' ||
    { echo "FAIL: $entry is not read from the new database" >&2; exit 1; }
done
TERMINFO=$WORK/terminfo ctest --test-dir "$BUILD" -L unit -j "$(nproc)" --output-on-failure
echo "other terminfo: ok"
