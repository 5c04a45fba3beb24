#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# The library's manual pages, clean under mandoc -Tlint.
set -euo pipefail
command -v mandoc >/dev/null || { echo "no mandoc: skipped"; exit 77; }
status=0
for page in "${1:?man directory}"/*.3; do
  lint=$(mandoc -Tlint "$page" 2>&1 || true)
  [ -z "$lint" ] || { echo "$lint"; status=1; }
done
exit $status
