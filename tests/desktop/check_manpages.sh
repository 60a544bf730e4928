#!/usr/bin/env bash
# check_manpages.sh BUILD_DIR: the manual pages have no roff warnings, and the options each one describes are
# exactly the options its program's --help lists.
set -euo pipefail
build=$(realpath "$1")
fail() { echo "FAILED: $*" >&2; exit 1; }

# The option names of help text on standard input: entries of the Options section, indented and starting with "-"
# ("  -h, --help     show ...", "  --        end of options").
help_options() {
    awk '/^Options:/ { on = 1; next } /^[^ ]/ { on = 0 } on && /^  +-/' |
        sed -E 's/^ +//; s/ {2,}.*//' | tr ',' '\n' | sed -E 's/^ +//; s/[ =].*//' | sed '/^$/d' | sort -u
}
# The same of a manual page, rendered as text: the tagged paragraphs of its OPTIONS section.
page_options() {
    groff -man -Tascii -P-cbou "$1" 2>/dev/null |
        awk '/^OPTIONS/ { on = 1; next } /^[A-Z]/ { on = 0 } on && /^       -/' |
        sed -E 's/^ +//; s/ {2,}.*//' | tr ',' '\n' | sed -E 's/^ +//; s/[ =].*//' | sed '/^$/d' | sort -u
}

for page in quorvane quorvane-cut; do
    source=$build/data/man/$page.1
    [ -f "$source" ] || fail "no $source"
    warnings=$(groff -man -ww -z "$source" 2>&1) || fail "groff fails on $page.1"
    [ -z "$warnings" ] || fail "groff warns about $page.1: $warnings"
    gzip -t "$source.gz" || fail "$page.1.gz is no gzip file"
    cmp -s "$source" <(gzip -dc "$source.gz") || fail "$page.1.gz is not $page.1"
    # The version in the page's header is the program's.
    version=$(sed -n 's/^CMAKE_PROJECT_VERSION:[A-Z]*=//p' "$build/CMakeCache.txt")
    grep -q "^\.TH .*\"Quorvane $version\"" "$source" || fail "$page.1 does not name version $version"
done

check() {
    local page=$1 help=$2
    local from_help from_page
    from_help=$(help_options <<<"$help")
    from_page=$(page_options "$build/data/man/$page.1")
    [ -n "$from_help" ] || fail "no options found in the help of $page"
    if [ "$from_help" != "$from_page" ]; then
        echo "--help of $page:" >&2; echo "$from_help" >&2
        echo "$page(1):" >&2; echo "$from_page" >&2
        fail "the options of $page(1) and of $page --help differ"
    fi
    echo "$page: $(tr '\n' ' ' <<<"$from_help")"
}
check quorvane-cut "$("$build/src/cli/quorvane-cut" --help)"
# --help of the window needs no display.
check quorvane "$(env -u DISPLAY -u WAYLAND_DISPLAY "$build/src/ui/quorvane" --help)"
