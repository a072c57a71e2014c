#!/usr/bin/env bash
# The program opens its window at 1024 x 768 and keeps running.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

start_x
start_penumbra
sleep 1
running || fail "the program ended by itself"
geometry="$(xdotool getwindowgeometry "$WINDOW" 2>/dev/null | sed -n 's/.*Geometry: //p')"
[ "$geometry" = "1024x768" ] || fail "window is $geometry, not 1024x768"
[ "$(xdotool getwindowname "$WINDOW")" = "Physics Simulation" ] || fail "wrong title"
echo "$TEST_NAME: ok"
