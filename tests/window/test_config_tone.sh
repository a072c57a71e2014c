#!/usr/bin/env bash
# config.ini's exposure and tone give the window penumbra-render's --exposure and --tone bytes, ] raises the
# exposure by one EV, p carries both, and a bad value is named on one line and left at its default.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

printf 'exposure = 1\ntone = srgb\n[other]\nexposure = 5\n' >"$WORK/run/config.ini"
start_x
start_penumbra
save_full_resolution_view
render_reference --exposure 1 --tone srgb
cmp -s image000.ppm "$WORK/reference.ppm" || fail "the window's bytes differ from --exposure 1 --tone srgb"

tap bracketright
tap question
sleep 0.5
tap n
wait_for_file image001.ppm
sleep 0.3
render_reference --exposure 2 --tone srgb
cmp -s image001.ppm "$WORK/reference.ppm" || fail "after ] the window's bytes differ from --exposure 2 --tone srgb"
tap p
wait_for_command 1
case "$COMMAND_LINE" in
*" --exposure 2 --tone srgb") ;;
*) fail "the command does not carry the tone: $COMMAND_LINE" ;;
esac
[ ! -s "$WORK/err.txt" ] || fail "unexpected messages: $(cat "$WORK/err.txt")"
kill "$APP_PID" 2>/dev/null || true
wait "$APP_PID" 2>/dev/null || true
APP_PID=""
rm -f image*.ppm

printf 'exposure = lots\ntone = srgb\n' >"$WORK/run/config.ini"
start_penumbra
save_full_resolution_view
grep -qx "penumbra: config.ini: exposure must be a number of stops in \[-64, 64\], not 'lots'; using 0" "$WORK/err.txt" \
    || fail "unexpected message: $(cat "$WORK/err.txt")"
render_reference --tone srgb
cmp -s image000.ppm "$WORK/reference.ppm" || fail "with a bad exposure the window's bytes differ from --tone srgb"
running || fail "the program ended"
echo "$TEST_NAME: ok"
