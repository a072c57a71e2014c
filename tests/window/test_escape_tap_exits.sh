#!/usr/bin/env bash
# Escape pressed and released between two frames (typed, not held) also ends the program.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

start_x
start_penumbra
resize 160 120
running || fail "the program ended before Escape"
# Press and release back to back, as both arrive between two frames; the window may close before the
# release is sent.
xdotool key --delay 0 --window "$WINDOW" Escape 2>/dev/null || true
wait_for_exit
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS, not 0"
echo "$TEST_NAME: ok"
