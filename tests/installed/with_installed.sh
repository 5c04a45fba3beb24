#!/usr/bin/env bash
# SPDX-License-Identifier: MIT
# with_installed.sh COMMAND...: runs an end-to-end test (COMMAND) on the
# installed vantstart in place of the build tree's, on the libvantwin
# installed beside it (tests/installed/lib.sh says which prefix).
set -euo pipefail
source "$(dirname "$0")/lib.sh"
VANTSTART=$installed_prefix/bin/vantstart
[ -x "$VANTSTART" ] || installed_fail "no installed program at $VANTSTART"
installed_library "$VANTSTART"
export VANTSTART
exec "$@"
