#!/usr/bin/env bash
# End-to-end test of the installed program: e2e.sh BUILD_DIR OUT_DIR
#
# Installs the build into a temporary prefix, starts bin/quorvane on a virtual display with a private
# home and config directory, and drives it only through its keyboard and mouse (xdotool): open a
# generated file through the Open dialog, play, stop, step with the precision keys, mark start and end,
# Save As with the proposed name, wait for the progress dialog to close by itself, and close the window.
# Then it checks from outside that the excerpt holds exactly the marked range, that the settings file
# holds what the close wrote, and that a second start restores the window where it was.
# A screenshot of the screen after each step goes to OUT_DIR, with the program's output.
set -euo pipefail

if [ "${QUORVANE_E2E_INNER:-}" != 1 ]; then
    [ $# -eq 2 ] || { echo "usage: e2e.sh BUILD_DIR OUT_DIR" >&2; exit 2; }
    build=$(realpath "$1")
    out=$(realpath -m "$2")
    rm -rf "$out"
    mkdir -p "$out"
    work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-e2e.XXXXXX")
    trap 'rm -rf "$work"' EXIT
    cmake --install "$build" --prefix "$work/prefix" >"$out/install.log"
    mkdir -p "$work/home/config" "$work/media" "$work/runtime"
    chmod 700 "$work/runtime"
    # A private home, config and runtime directory: nothing of this run reaches the real user's files.
    env HOME="$work/home" XDG_CONFIG_HOME="$work/home/config" XDG_RUNTIME_DIR="$work/runtime" \
        QUORVANE_AUDIO_SINK="fakesink sync=true" QUORVANE_VIDEO_SINK="fakesink sync=true" \
        LANGUAGE=en LC_ALL=C.UTF-8 \
        QUORVANE_E2E_INNER=1 QUORVANE_E2E_BUILD="$build" QUORVANE_E2E_OUT="$out" QUORVANE_E2E_WORK="$work" \
        "$(dirname "$0")/../support/with-xvfb.sh" 1280x800x24 "$0"
    exit $?
fi

# --- Inside the virtual display --------------------------------------------------------------------
build=$QUORVANE_E2E_BUILD
out=$QUORVANE_E2E_OUT
work=$QUORVANE_E2E_WORK
quorvane=$work/prefix/bin/quorvane
input="$work/media/Morning Song.ogg"
excerpt="$work/media/Excerpt from Morning Song.ogg"
settings=$XDG_CONFIG_HOME/Quorvane/Quorvane.ini
app_pid=
shot_no=0

log() { echo "e2e: $*"; }
fail() {
    echo "e2e: FAILED: $*" >&2
    shot failure || true
    exit 1
}
shot() {
    shot_no=$((shot_no + 1))
    import -window root "$out/$(printf %02d "$shot_no")-$1.png"
}
cleanup() {
    if [ -n "$app_pid" ] && kill -0 "$app_pid" 2>/dev/null; then
        kill "$app_pid" 2>/dev/null || true
    fi
}
trap cleanup EXIT

# wait_until SECONDS WHAT COMMAND...: polls COMMAND every 0.1 s until it succeeds.
wait_until() {
    local seconds=$1 what=$2
    shift 2
    local deadline=$((SECONDS + seconds))
    until "$@" >/dev/null 2>&1; do
        [ $SECONDS -lt $deadline ] || fail "timed out after ${seconds} s waiting for $what"
        sleep 0.1
    done
}
# The ids of the visible windows whose name matches the regular expression.
visible() { xdotool search --onlyvisible --name "$1" 2>/dev/null || true; }
has_window() { [ -n "$(visible "$1")" ]; }
no_window() { [ -z "$(visible "$1")" ]; }
window_of() {
    wait_until 60 "a window named /$1/" has_window "$1"
    visible "$1" | head -1
}
# Without a window manager a key reaches a window only while it holds the input focus, and the focus
# leaves with every dialog that closes.
keys() {
    local window=$1
    shift
    xdotool windowfocus --sync "$window"
    xdotool key --delay 60 "$@"
}
# The look of the Play and Stop buttons, which are enabled or not as the file plays or is paused. The toolbar
# sits right above the status bar, whatever the window's height: the buttons lie 57 pixels above its bottom.
play_buttons() {
    local HEIGHT
    eval "$(xdotool getwindowgeometry --shell "$main" | grep '^HEIGHT=')"
    import -window "$main" -crop "64x24+84+$((HEIGHT - 57))" +repage rgb:- | md5sum
}
buttons_are() { [ "$(play_buttons)" = "$1" ]; }
buttons_are_not() { [ "$(play_buttons)" != "$1" ]; }

# A message box of the program is a dialog window captioned "Quorvane" (its popups carry that name too).
message_boxes() {
    local window
    for window in $(visible '^Quorvane$'); do
        if xprop -id "$window" _NET_WM_WINDOW_TYPE 2>/dev/null | grep -q _NET_WM_WINDOW_TYPE_DIALOG; then
            echo "$window"
        fi
    done
}
no_message_box() {
    [ -z "$(message_boxes)" ] || fail "a message box is shown"
}

# start_program RUN FOLDER: the program started from FOLDER, where its Open dialog first looks.
start_program() {
    local run=$1 folder=$2
    (cd "$folder" && exec "$quorvane" >"$out/quorvane-$run.log" 2>&1) &
    app_pid=$!
    main=$(window_of '^Quorvane$')
    wait_until 30 "the main window to be mapped" xdotool getwindowgeometry "$main"
}

# close_program: the close box's request to the window; the program saves its settings and ends.
close_program() {
    "$build/tests/e2e/quorvane-e2e-close" "$main"
    local deadline=$((SECONDS + 60))
    while kill -0 "$app_pid" 2>/dev/null; do
        [ $SECONDS -lt $deadline ] || fail "the program did not end after its window was closed"
        sleep 0.1
    done
    local status=0
    wait "$app_pid" || status=$?
    app_pid=
    [ "$status" -eq 0 ] || fail "the program ended with status $status"
}

# Outer geometry of a window as "X Y WIDTH HEIGHT".
geometry_of() {
    eval "$(xdotool getwindowgeometry --shell "$1")"
    echo "$X $Y $WIDTH $HEIGHT"
}
# The value of a key in the settings file (QSettings writes spaces in key names as %20).
setting() {
    local key=${1// /%20}
    sed -n "s/^${key}=//p" "$settings" | head -1
}

"$build/tests/fixtures/quorvane-make-fixture" "$input" 44100 2 10 --title "Morning Song" \
    || fail "cannot make the input file"

# --- First run ----------------------------------------------------------------------------------------
log "first start"
# Started from the media folder, like a user in a terminal there: the Open dialog shows the input's folder
# and the full path typed into it passes through that folder.
start_program run1 "$work/media"
shot start

# open_file PATH SHOT: Ctrl+O, the full path typed into the Open dialog's file name field, Enter.
open_file() {
    keys "$main" ctrl+o
    local dialog
    dialog=$(window_of '^Open$')
    xdotool windowfocus --sync "$dialog"
    xdotool type --delay 20 "$1"
    shot "$2"
    xdotool key Return
    wait_until 60 "the Open dialog to close" no_window '^Open$'
    local caption
    caption="^Quorvane - $(basename "$1" | sed 's/[.]/\\./g')\$"
    wait_until 60 "the caption to name $(basename "$1")" has_window "$caption"
    no_message_box
}

open_file "$input" open-dialog
shot opened

log "play, stop"
paused=$(play_buttons)
# The first key after the Open dialog must reach the window (a completion list left open swallowed it once).
keys "$main" w
wait_until 30 "playback (Stop enabled, Play disabled)" buttons_are_not "$paused"
sleep 1.5   # a moment of playback; the marks below do not depend on where it stopped
shot playing
keys "$main" q
wait_until 30 "playback to stop (Play enabled again)" buttons_are "$paused"
shot stopped

# Steps of the default precision of 0.1 s from the start: 7 forward and 1 back is 0.6 s, then 13
# forward is 1.9 s. Each seek is exact, so the status bar's marks read 00:00:00.600 and 00:00:01.900.
log "mark 0.6 s to 1.9 s"
keys "$main" a x x x x x x x z ctrl+z
shot start-marked
keys "$main" x x x x x x x x x x x x x ctrl+x
shot end-marked
mark_start=6000000   # 100-ns units
mark_end=19000000

log "save the excerpt"
keys "$main" ctrl+s
save_dialog=$(window_of '^Save As$')
shot save-dialog
xdotool windowfocus --sync "$save_dialog"
xdotool key Return
wait_until 60 "the Save As dialog to close" no_window '^Save As$'
# The writer creates the excerpt once the progress dialog is up; the dialog closes by itself at the end of
# the cut (it may be gone before the first look).
wait_until 120 "the excerpt file to appear" test -e "$excerpt"
wait_until 120 "the progress dialog to close" no_window '^Saving '
[ -s "$excerpt" ] || fail "the excerpt is empty"
no_message_box
shot saved

# The excerpt opens in the player (the Open dialog shows the input's folder again).
log "open the excerpt"
open_file "$excerpt" open-excerpt-dialog
shot excerpt-opened

# Move the window, so that the second start shows whether the stored place is applied.
xdotool windowmove --sync "$main" 137 91
wait_until 30 "the window to move" bash -c "xdotool getwindowgeometry '$main' | grep -q 'Position: 137,91 '"
read -r x1 y1 w1 h1 < <(geometry_of "$main")
shot moved
log "close the window (geometry $x1 $y1 $w1 $h1)"
close_program

# --- Checks from outside -----------------------------------------------------------------------------
log "check the excerpt"
"$build/tests/e2e/quorvane-e2e-check-excerpt" "$input" "$excerpt" "$mark_start" "$mark_end" \
    || fail "the excerpt is not the marked range"
oggz-validate "$excerpt" || fail "oggz-validate rejects the excerpt"
ls "$work/media" >"$out/media-files.txt"
[ "$(wc -l <"$out/media-files.txt")" -eq 2 ] || fail "unexpected files beside the input: $(cat "$out/media-files.txt")"

log "check the settings file"
[ -f "$settings" ] || fail "no settings file at $settings"
cp "$settings" "$out/settings-run1.ini"
expect_setting() {
    local value
    value=$(setting "$1")
    [ "$value" = "$2" ] || fail "setting '$1' is '$value', expected '$2'"
}
expect_setting Precision 1000000
expect_setting "Stop on move" 0
expect_setting "Stop on end" 1
expect_setting "Remember position" 1
expect_setting "Always on Top" 0
expect_setting ToolBar 1
expect_setting Left "$x1"
expect_setting Top "$y1"
expect_setting Width "$w1"
expect_setting Height "$h1"
# The first close takes the default geometry: where the window was at that close.
expect_setting DefLeft "$x1"
expect_setting DefTop "$y1"
expect_setting DefWidth "$w1"
expect_setting DefHeight "$h1"
[ -f "$XDG_CONFIG_HOME/Quorvane/layout.dat" ] || fail "no layout file beside the settings"

# --- Second run: the stored place and size come back ------------------------------------------------
log "second start"
start_program run2 "$HOME"
wait_until 30 "the window at its stored place" \
    bash -c "xdotool getwindowgeometry '$main' | grep -q 'Position: $x1,$y1 '"
read -r x2 y2 w2 h2 < <(geometry_of "$main")
shot second-start
[ "$x2 $y2 $w2 $h2" = "$x1 $y1 $w1 $h1" ] || fail "second start at $x2 $y2 $w2 $h2, stored $x1 $y1 $w1 $h1"
no_message_box
close_program
cp "$settings" "$out/settings-run2.ini"
expect_setting Precision 1000000
expect_setting Left "$x1"
expect_setting Top "$y1"

log "passed"
