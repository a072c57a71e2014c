#!/usr/bin/env bash
# With a scene file the window starts at the view that frames it, the one penumbra-render uses by
# default, and r returns to it; a broken scene file ends the program with a message and no window.
set -euo pipefail
source "$(dirname "$0")/lib.sh"
SCENE="$(realpath "$(dirname "$0")/../../scenes/cornell_box.obj")"

cd "$WORK/run"
printf 'v 0 0 0\nf 1 2 3\n' >"$WORK/broken.obj"
status=0
"$PENUMBRA" "$WORK/broken.obj" >"$WORK/out.txt" 2>"$WORK/err.txt" || status=$?
[ "$status" = 1 ] || fail "a broken scene file gave exit status $status, not 1"
grep -qx "penumbra: $WORK/broken.obj:2: vertex index 2 is out of range: the file has 1" "$WORK/err.txt" \
    || fail "unexpected message: $(cat "$WORK/err.txt")"
[ -z "$(ls)" ] || fail "unexpected files: $(ls | tr '\n' ' ')"

start_x
PENUMBRA_ARGS=("$SCENE")
start_penumbra
save_full_resolution_view
# The save flushed standard output.
grep -qx "Starting frame: 114 Points, 38 triangles" "$WORK/out.txt" || fail "the scene file was not loaded"
render_reference --scene "$SCENE"
cmp -s image000.ppm "$WORK/reference.ppm" \
    || fail "the start view differs from penumbra-render's framing ($(cmp -l image000.ppm "$WORK/reference.ppm" | wc -l) bytes)"

# A drag turns the camera; the scene is too large for a key's flight to move a pixel.
xdotool mousemove --window "$WINDOW" 80 60 mousedown 1 sleep 0.2 mousemove_relative 25 10 sleep 0.2 mouseup 1 2>/dev/null
sleep 0.5
check_reset_restores_view "the drag" framing
echo "$TEST_NAME: ok"
