#!/usr/bin/env bash
# p prints the window's camera as a penumbra-render command line that renders the window's image: at the
# start, and after a drag, a flight and the footprint toggle; the key table (?) stays out of screenshots.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

start_x
start_penumbra
save_full_resolution_view
tap p
wait_for_command 1
case "$COMMAND_LINE" in
"$PENUMBRA_RENDER --eye 0.5,-5.5,2 --target "*" --fov 70 --size 160x120 --divisor 1") ;;
*) fail "unexpected command at the start: $COMMAND_LINE" ;;
esac
render_printed
cmp -s image000.ppm "$WORK/printed.ppm" || fail "the start view differs from the printed command's image"

# Turned, flown and with the wide footprint; p and n once the glide has ended.
xdotool mousemove --window "$WINDOW" 80 60 mousedown 1 sleep 0.2 mousemove_relative -- 30 -12 sleep 0.2 mouseup 1 2>/dev/null
hold d 0.4
tap f
tap question
sleep 2.5
tap p
tap n
wait_for_file image001.ppm
wait_for_command 2
case "$COMMAND_LINE" in
*" --size 160x120 --divisor 1 --footprint 5") ;;
*) fail "the command does not carry the footprint: $COMMAND_LINE" ;;
esac
grep -q "still turning" "$WORK/err.txt" && fail "the camera was still turning after the glide"
render_printed
if cmp -s image000.ppm image001.ppm; then fail "the drag and flight did not change the view"; fi
cmp -s image001.ppm "$WORK/printed.ppm" \
    || fail "the window's pixels differ from the printed command's ($(cmp -l image001.ppm "$WORK/printed.ppm" | wc -l) bytes): $COMMAND_LINE"
running || fail "the program ended"
echo "$TEST_NAME: ok"
