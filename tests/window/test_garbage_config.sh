#!/usr/bin/env bash
# A config.ini full of garbage changes nothing: the program starts, prints nothing extra and shows the same
# image as the headless renderer.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

{
    printf 'binary \000\001\002\377\376\200 = \033[31m\r\n'
    printf '[unclosed\n[\n]\n=\n==\n;;;\n[ ]\n=value only\nkey only =\nno equals sign at all\n'
    head -c 200000 /dev/zero | tr '\0' 'x'
    printf '\n'
    head -c 100000 /dev/zero | tr '\0' '['
    printf '\n'
    head -c 100000 /dev/zero | tr '\0' '='
    printf '\r\r\r\n\t\v\f\n'
    for i in $(seq 0 255); do printf "\\$(printf '%03o' "$i")"; done
    printf '[last'
} >"$WORK/run/config.ini"

start_x
start_penumbra
save_full_resolution_view
render_reference
cmp -s image000.ppm "$WORK/reference.ppm" || fail "with a garbage config.ini the window's image differs"
hold Escape 0.3
wait_for_exit
[ "$EXIT_STATUS" = 0 ] || fail "exit status $EXIT_STATUS, not 0"
expected="Starting frame: 33 Points, 11 triangles
Saved PPM image to 'image000.ppm'..."
[ "$(cat "$WORK/out.txt")" = "$expected" ] || fail "unexpected output"
echo "$TEST_NAME: ok"
