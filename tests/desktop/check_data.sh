#!/usr/bin/env bash
# check_data.sh BUILD_DIR: installs the build into a temporary prefix and checks the desktop entry and the
# AppStream metadata there: both validate, both carry the application id, and they name the same media types.
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-data.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

app_id=$(sed -n 's/^QUORVANE_APP_ID:[A-Z]*=//p' "$build/CMakeCache.txt")
[ -n "$app_id" ] || fail "no QUORVANE_APP_ID in the build's cache"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
share=$work/prefix/share
desktop=$share/applications/$app_id.desktop
metainfo=$share/metainfo/$app_id.metainfo.xml
[ -f "$desktop" ] || fail "no $desktop"
[ -f "$metainfo" ] || fail "no $metainfo"
[ -f "$share/icons/hicolor/scalable/apps/$app_id.svg" ] || fail "no icon named $app_id"

desktop-file-validate "$desktop" || fail "desktop-file-validate refuses $desktop"
appstreamcli validate --no-net --explain "$metainfo" || fail "appstreamcli refuses $metainfo"

key() { sed -n "s/^$1=//p" "$desktop"; }
[ "$(key Exec)" = "quorvane %f" ] || fail "Exec is '$(key Exec)'"
[ "$(key Icon)" = "$app_id" ] || fail "Icon is '$(key Icon)', not the application id"
# Every media type once, the same in both files.
desktop_types=$(key MimeType | tr ';' '\n' | sed '/^$/d' | sort)
metainfo_types=$(sed -n 's:.*<mediatype>\(.*\)</mediatype>.*:\1:p' "$metainfo" | sort)
[ -n "$desktop_types" ] || fail "the desktop entry names no media type"
[ "$desktop_types" = "$(sort -u <<<"$desktop_types")" ] || fail "a media type is named twice"
[ "$desktop_types" = "$metainfo_types" ] || fail "media types differ: desktop [$desktop_types] metainfo [$metainfo_types]"
grep -qx 'audio/x-vorbis+ogg' <<<"$desktop_types" || fail "Ogg Vorbis is not among the media types"
grep -qx 'video/x-ogm+ogg' <<<"$desktop_types" || fail "Ogg Media is not among the media types"
grep -qx 'audio/x-opus+ogg' <<<"$desktop_types" || fail "Ogg Opus is not among the media types"
grep -qx 'audio/x-flac+ogg' <<<"$desktop_types" || fail "Ogg FLAC is not among the media types"

grep -q "<id>$app_id</id>" "$metainfo" || fail "the metainfo's id is not $app_id"
grep -q "<launchable type=\"desktop-id\">$app_id.desktop</launchable>" "$metainfo" ||
    fail "the metainfo does not launch $app_id.desktop"
for binary in quorvane quorvane-cut; do
    grep -q "<binary>$binary</binary>" "$metainfo" || fail "the metainfo does not provide $binary"
    [ -x "$work/prefix/bin/$binary" ] || fail "$binary is not installed"
done
grep -q '<project_license>GPL-3.0-or-later</project_license>' "$metainfo" || fail "project licence"
grep -q '<content_rating type="oars-' "$metainfo" || fail "no content rating"
echo "desktop entry and metainfo of $app_id: valid"
