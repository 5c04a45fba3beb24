#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The library's manual pages, clean under mandoc -Tlint, and within 80
# columns as a reader's man shows them (MANWIDTH=80): no line wider, no
# table too wide. groff through man-db where it is installed, mandoc's own
# rendering too.
set -euo pipefail
command -v mandoc >/dev/null || { echo "no mandoc: skipped"; exit 77; }
command -v perl >/dev/null || { echo "no perl: skipped"; exit 77; }
export LC_ALL=C.UTF-8
status=0
wide() {  # the lines of a rendering wider than 80 characters (not bytes)
  PAGE=$1 HOW=$2 perl -CSD -ne 's/.\x08//g; chomp;
    if (length > 80) { printf "%s (%s): %d columns: %s\n", $ENV{PAGE}, $ENV{HOW}, length, $_; $bad = 1 }
    END { exit($bad ? 1 : 0) }'
}
for page in "${1:?man directory}"/*.3 "$1"/*.1; do
  [ -e "$page" ] || continue
  lint=$(mandoc -Tlint "$page" 2>&1 || true)
  [ -z "$lint" ] || { echo "$lint"; status=1; }
  mandoc -Tutf8 -O width=80 "$page" | wide "$page" mandoc || status=1
  if command -v man >/dev/null && command -v groff >/dev/null; then
    shown=$(MANWIDTH=80 man -l "$page" 2>/dev/null || true)
    warnings=$(MANWIDTH=80 man -l "$page" 2>&1 >/dev/null || true)
    [ -z "$warnings" ] || { echo "$page (man): $warnings"; status=1; }
    wide "$page" man <<<"$shown" || status=1
  fi
done
exit $status
