# Helpers shared by the window tests: a private X server, the program in a private folder, key presses.
# Sourced by each test_*.sh, which is called as: script <path-to-penumbra> <path-to-penumbra-render>.

PENUMBRA="$(realpath "$1")"
PENUMBRA_RENDER="$(realpath "$2")"
TEST_NAME="$(basename "$0" .sh)"
WORK="$(mktemp -d)"
XVFB_PID=""
APP_PID=""
WINDOW=""
PENUMBRA_ARGS=()  # arguments for the program itself, such as a scene file

cleanup() {
    if [ -n "$APP_PID" ]; then kill "$APP_PID" 2>/dev/null || true; fi
    if [ -n "$XVFB_PID" ]; then kill "$XVFB_PID" 2>/dev/null || true; fi
    wait 2>/dev/null || true
    chmod -R u+rwX "$WORK" 2>/dev/null || true
    rm -rf "$WORK"
}
trap cleanup EXIT

fail() {
    echo "$TEST_NAME: FAIL: $*" >&2
    for f in "$WORK"/out.txt "$WORK"/err.txt; do
        if [ -s "$f" ]; then echo "--- $(basename "$f"):" >&2; head -c 2000 "$f" >&2; echo >&2; fi
    done
    exit 1
}

# Starts Xvfb on a free display number, which it picks itself.
start_x() {
    Xvfb -displayfd 3 -screen 0 1280x1024x24 -nolisten tcp 3>"$WORK/display" 2>"$WORK/xvfb.log" &
    XVFB_PID=$!
    for _ in $(seq 100); do
        if [ -s "$WORK/display" ]; then break; fi
        sleep 0.05
    done
    [ -s "$WORK/display" ] || fail "Xvfb did not start: $(cat "$WORK/xvfb.log")"
    export DISPLAY=":$(head -n 1 "$WORK/display")"
}

# Starts the program in the test's folder (the current directory) and waits for its window.
# Arguments, if any, are a command prefix (e.g. to run it as another user).
start_penumbra() {
    cd "$WORK/run"
    NO_LOCKUP_PREVENTION=1 MESA_SHADER_CACHE_DISABLE=true "$@" "$PENUMBRA" "${PENUMBRA_ARGS[@]}" >"$WORK/out.txt" 2>"$WORK/err.txt" &
    APP_PID=$!
    WINDOW="$(timeout 20 xdotool search --sync --name "Physics Simulation" 2>/dev/null | head -n 1)" || true
    [ -n "$WINDOW" ] || fail "no window titled \"Physics Simulation\" appeared"
}

running() { kill -0 "$APP_PID" 2>/dev/null; }

# Sends one key press and release, delivered between two frames.
tap() { xdotool key --window "$WINDOW" "$1" 2>/dev/null; }

# Holds a key down for the given seconds, so that frames see it held.
hold() {
    xdotool keydown --window "$WINDOW" "$1" 2>/dev/null
    sleep "$2"
    # The key may have closed the window (Escape).
    xdotool keyup --window "$WINDOW" "$1" 2>/dev/null || true
}

# Resizes the window and gives the program time to draw a few frames at the new size.
resize() {
    xdotool windowsize --sync "$WINDOW" "$1" "$2" 2>/dev/null
    sleep 1
}

# Waits up to 30 s for a file to exist (a full-resolution draw of a scene file is slow on a loaded machine).
wait_for_file() {
    for _ in $(seq 600); do
        if [ -e "$1" ]; then return 0; fi
        sleep 0.05
    done
    fail "$1 did not appear"
}

# Waits up to 10 s for the program to end and puts its exit status into EXIT_STATUS.
wait_for_exit() {
    for _ in $(seq 200); do
        if ! running; then break; fi
        sleep 0.05
    done
    if running; then fail "the program did not end"; fi
    EXIT_STATUS=0
    wait "$APP_PID" || EXIT_STATUS=$?
    APP_PID=""
}

# In a 160 x 120 window at full resolution (h), saves the view with n as image000.ppm.
save_full_resolution_view() {
    resize 160 120
    tap h
    sleep 0.5
    tap n
    wait_for_file image000.ppm
    sleep 0.3
}

# After a change of view: saves it with n as image001.ppm, puts the eye back with r and saves that view as
# image002.ppm. The change must show, and the view after r must be image000.ppm again. Arguments: what
# changed the view, and what image000.ppm's view is called.
check_reset_restores_view() {
    tap n
    wait_for_file image001.ppm
    tap r
    sleep 0.5
    tap n
    wait_for_file image002.ppm
    sleep 0.3
    if cmp -s image000.ppm image001.ppm; then fail "$1 did not change the view"; fi
    cmp -s image000.ppm image002.ppm || fail "after r the view differs from the $2 view"
    running || fail "the program ended"
}

# Renders the same view headless into $WORK/reference.ppm; arguments, if any, are added (a scene file).
render_reference() {
    "$PENUMBRA_RENDER" -o "$WORK/reference.ppm" --size 160x120 --divisor 1 "$@" >/dev/null 2>&1 \
        || fail "penumbra-render failed"
}

# Width and height from a binary PPM's header (one space between them, as the program writes it).
ppm_size() { head -c 20 "$1" | sed -n 2p; }

mkdir -p "$WORK/run"

# Waits up to 10 s for the program's standard output to hold n lines with the camera command (p), then
# puts the last into COMMAND_LINE, without its "-o view.png".
wait_for_command() {
    for _ in $(seq 200); do
        if [ "$(grep -c -- ' --eye ' "$WORK/out.txt")" -ge "$1" ]; then break; fi
        sleep 0.05
    done
    [ "$(grep -c -- ' --eye ' "$WORK/out.txt")" -ge "$1" ] || fail "p printed no camera command (#$1)"
    COMMAND_LINE="$(grep -- ' --eye ' "$WORK/out.txt" | tail -n 1)"
    case "$COMMAND_LINE" in
    *" -o view.png") COMMAND_LINE="${COMMAND_LINE% -o view.png}" ;;
    *) fail "the camera command does not end with -o view.png: $COMMAND_LINE" ;;
    esac
}

# Runs the camera command in COMMAND_LINE with its output in $WORK/printed.ppm.
render_printed() {
    eval "$COMMAND_LINE -o '$WORK/printed.ppm'" >/dev/null 2>"$WORK/printed_err.txt" \
        || fail "the printed command failed: $COMMAND_LINE: $(cat "$WORK/printed_err.txt")"
}
