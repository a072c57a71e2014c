#!/usr/bin/env bash
# In a folder it cannot write to, n saves nothing and prints nothing, and the program keeps running; the
# screenshot's number is used up all the same.
set -euo pipefail
source "$(dirname "$0")/lib.sh"

# Permissions do not stop root, so as root the program runs as the user nobody.
prefix=()
if [ "$(id -u)" = 0 ]; then
    if ! command -v setpriv >/dev/null || ! id nobody >/dev/null 2>&1; then
        echo "$TEST_NAME: SKIPPED: running as root without setpriv or a user nobody to drop to"
        exit 77 # reported by CTest as skipped
    fi
    prefix=(setpriv --reuid="$(id -u nobody)" --regid="$(id -g nobody)" --clear-groups)
    # nobody must reach the program and the folder.
    chmod 755 "$WORK"
    cp "$PENUMBRA" "$WORK/penumbra"
    chmod 755 "$WORK/penumbra"
    PENUMBRA="$WORK/penumbra"
fi
chmod 555 "$WORK/run"

start_x
start_penumbra "${prefix[@]}"
resize 160 120
tap n
sleep 1
running || fail "the program ended"
[ -z "$(ls -A)" ] || fail "files appeared in the unwritable folder: $(ls -A | tr '\n' ' ')"
if grep -q "Saved" "$WORK/out.txt"; then fail "a screenshot that was not saved was reported"; fi

# Once the folder takes files again, the next screenshot gets the next number.
chmod 777 "$WORK/run"
tap n
wait_for_file image001.ppm
sleep 0.3
[ ! -e image000.ppm ] || fail "image000.ppm was written late"
grep -qx "Saved PPM image to 'image001.ppm'..." "$WORK/out.txt" || fail "the save of image001.ppm was not reported"
[ "$(ls -A)" = "image001.ppm" ] || fail "unexpected files: $(ls -A | tr '\n' ' ')"
echo "$TEST_NAME: ok"
