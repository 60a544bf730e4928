#!/usr/bin/env bash
# check_package.sh SOURCE_DIR BUILD_DIR: packs the build tree with scripts/package into a temporary folder and
# checks the package: its file list, its declared dependencies, its control fields, what lintian says, and
# (unpacked into the temporary folder, never installed) that its files are what they claim to be.
set -euo pipefail
source_dir=$(realpath "$1")
build=$(realpath "$2")
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-package.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
app_id=$(sed -n 's/^QUORVANE_APP_ID:[A-Z]*=//p' "$build/CMakeCache.txt")
deb=$("$source_dir/scripts/package" --tree "$build" "$work/out")
[ "$deb" = "$work/out/quorvane_${version}_$(dpkg --print-architecture).deb" ] || fail "package named $deb"

# Every file in its place, and nothing else.
files=$(dpkg-deb --contents "$deb" | awk '$1 !~ /^d/ { print $6 }' | sed 's:^\./:/:' | LC_ALL=C sort)
expected=$(LC_ALL=C sort <<EOF_FILES
/usr/bin/quorvane
/usr/bin/quorvane-cut
/usr/share/applications/$app_id.desktop
/usr/share/bash-completion/completions/quorvane-cut
/usr/share/doc/quorvane/changelog.gz
/usr/share/doc/quorvane/copyright
/usr/share/icons/hicolor/scalable/apps/$app_id.svg
/usr/share/man/man1/quorvane-cut.1.gz
/usr/share/man/man1/quorvane.1.gz
/usr/share/metainfo/$app_id.metainfo.xml
EOF_FILES
)
if [ "$files" != "$expected" ]; then
    diff <(echo "$expected") <(echo "$files") >&2 || true
    fail "the package's files differ from the expected list (< expected, > in the package)"
fi
owners=$(dpkg-deb --contents "$deb" | awk '{ print $2 }' | sort -u)
[ "$owners" = root/root ] || fail "files not owned by root: $owners"

field() { dpkg-deb --field "$deb" "$1"; }
[ "$(field Package)" = quorvane ] || fail "Package: $(field Package)"
[ "$(field Version)" = "$version" ] || fail "Version: $(field Version)"
[ -n "$(field Maintainer)" ] || fail "no Maintainer"
# Dependencies: the libraries the programs link (dpkg-shlibdeps, with versions) and the GStreamer plugins.
depends=$(field Depends | tr ',' '\n' | sed -E 's/^ +//; s/ .*//' | LC_ALL=C sort)
for package in gstreamer1.0-plugins-base gstreamer1.0-plugins-good gstreamer1.0-libav libc6 libstdc++6 \
    libqt6core6 libqt6gui6 libqt6widgets6 libgstreamer1.0-0 libogg0 libvorbis0a; do
    grep -qx "$package" <<<"$depends" || fail "Depends lacks $package: $(field Depends)"
done
field Depends | grep -Eq 'libqt6widgets6 \(>= [0-9.]+\)' || fail "the Qt dependency carries no version"
# GStreamer's development files and the tools of the build are no dependency of the program.
! grep -Eq -- '-dev$|^cmake$|^gstreamer1.0-tools$' <<<"$depends" || fail "a build dependency is declared: $depends"
# The program's libraries only: shlibdeps found every one of them in a package.
ldd_missing=$( (dpkg-deb -x "$deb" "$work/root" && ldd "$work/root/usr/bin/quorvane" "$work/root/usr/bin/quorvane-cut") |
    grep 'not found' || true)
[ -z "$ldd_missing" ] || fail "libraries not found: $ldd_missing"

# The unpacked files: stripped programs that run, valid data files, compressed manual pages.
root=$work/root
for program in quorvane quorvane-cut; do
    file -b "$root/usr/bin/$program" | grep -q 'stripped' || fail "$program: $(file -b "$root/usr/bin/$program")"
    file -b "$root/usr/bin/$program" | grep -q 'not stripped' && fail "$program is not stripped"
done
[ "$("$root/usr/bin/quorvane-cut" --version)" = "quorvane-cut $version" ] || fail "the packed quorvane-cut does not run"
desktop-file-validate "$root/usr/share/applications/$app_id.desktop" || fail "the packed desktop entry"
appstreamcli validate --no-net "$root/usr/share/metainfo/$app_id.metainfo.xml" >/dev/null || fail "the packed metainfo"
for page in quorvane quorvane-cut; do
    gzip -dc "$root/usr/share/man/man1/$page.1.gz" | grep -q '^\.TH ' || fail "$page.1.gz is no manual page"
done
bash -n "$root/usr/share/bash-completion/completions/quorvane-cut" || fail "the packed completion"
grep -q '^License: GPL-3+' "$root/usr/share/doc/quorvane/copyright" || fail "the copyright file names no licence"

# lintian: no error. Its warnings are listed in the test's output.
lintian_out=$(lintian --no-tag-display-limit "$deb" 2>/dev/null || true)
echo "lintian: ${lintian_out:-nothing to report}"
! grep -q '^E: ' <<<"$lintian_out" || fail "lintian reports errors"
echo "package $(basename "$deb"): files, dependencies and control fields as expected"
