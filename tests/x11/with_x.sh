#!/usr/bin/env bash
# Runs a command on a fresh virtual X display: Xvfb (1920x1080, 24 bits) with openbox as the
# window manager, both stopped afterwards whatever the command does. The command's exit status is
# this script's. Each call gets a display of its own, so tests may run in parallel.
#   with_x.sh COMMAND [ARGS...]
set -uo pipefail
source "$(dirname "${BASH_SOURCE[0]}")/x_lib.sh"
x_start || exit 1
"$@"
status=$?
x_stop
exit $status
