#!/usr/bin/env bash
# check_start.sh BUILD_DIR: the real program's command line. Help, version and refused command lines without a
# display; then, on a virtual display, quorvane FILE opens FILE and quorvane MISSING shows a message box.
set -euo pipefail
if [ "${QUORVANE_START_INNER:-}" != 1 ]; then
    build=$(realpath "$1")
    work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-start.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    mkdir -p "$work/home/config" "$work/media" "$work/runtime"
    chmod 700 "$work/runtime"
    env HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_RUNTIME_DIR="$work/runtime" \
        QUORVANE_AUDIO_SINK="fakesink sync=true" QUORVANE_VIDEO_SINK="fakesink sync=true" \
        QUORVANE_START_INNER=1 QUORVANE_START_BUILD="$build" QUORVANE_START_WORK="$work" \
        bash "$0"
    exit $?
fi

build=$QUORVANE_START_BUILD
work=$QUORVANE_START_WORK
quorvane=$build/src/ui/quorvane
fail() {
    echo "FAILED: $*" >&2
    local log
    for log in "$work"/*.log; do
        [ -s "$log" ] && { echo "--- $(basename "$log"):" >&2; cat "$log" >&2; }
    done
    exit 1
}

# Without a display: these never reach the window system.
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$quorvane" --version) || fail "--version without a display"
[ "$out" = "Quorvane $version" ] || fail "--version says '$out'"
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "$quorvane" some.ogg -h) || fail "-h without a display"
grep -q '^Usage: .*quorvane \[options\] \[FILE\]$' <<<"$out" || fail "-h says '$out'"

# Refused command lines end with status 1 and a message, before any window opens.
refused() {
    local status=0 err
    err=$(QT_QPA_PLATFORM=offscreen "$quorvane" "$@" 2>&1 >/dev/null) || status=$?
    [ $status -eq 1 ] || fail "quorvane $* ended with $status"
    grep -q "$expected" <<<"$err" || fail "quorvane $* says '$err'"
}
expected="Only one FILE can be opened" refused a.ogg b.ogg
expected="Unknown option 'bogus'" refused --bogus a.ogg

input="$work/media/Morning Song.ogg"
"$build/tests/fixtures/quorvane-make-fixture" "$input" 44100 2 3 >/dev/null || fail "no fixture"

if [ "${QUORVANE_START_DISPLAY:-}" != 1 ]; then
    QUORVANE_START_DISPLAY=1 exec "$(dirname "$0")/../support/with-xvfb.sh" 1280x800x24 bash "$0"
fi

# --- On the virtual display -------------------------------------------------------------------------
app_pid=
cleanup() { [ -z "$app_pid" ] || kill "$app_pid" 2>/dev/null || true; }
trap cleanup EXIT
wait_until() {
    local what=$1 deadline=$((SECONDS + 60))
    shift
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || fail "timed out waiting for $what"
        kill -0 "$app_pid" 2>/dev/null || fail "the program ended while waiting for $what"
        sleep 0.1
    done
}
has_window() { [ -n "$(xdotool search --onlyvisible --name "$1" 2>/dev/null)" ]; }
# A message box is a dialog window captioned "Quorvane".
message_box() {
    local window
    for window in $(xdotool search --onlyvisible --name '^Quorvane$' 2>/dev/null); do
        xprop -id "$window" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG && return 0
    done
    return 1
}
stop_app() { kill "$app_pid"; wait "$app_pid" 2>/dev/null || true; app_pid=; }

# Started from its own folder with a relative name, as a file manager may.
(cd "$work/media" && exec "$quorvane" "Morning Song.ogg") >"$work/open.log" 2>&1 &
app_pid=$!
wait_until "the caption to name the file" has_window '^Quorvane - Morning Song\.ogg$'
sleep 0.5
! message_box || fail "a message box is shown after opening a good file"
stop_app

"$quorvane" "$work/media/missing.ogg" >"$work/missing.log" 2>&1 &
app_pid=$!
wait_until "the message box of Open" message_box
has_window '^Quorvane$' || fail "no main window"
! has_window 'missing' || fail "a window names the missing file as opened"
stop_app
echo "quorvane FILE opens the file; a missing one gives a message box"
