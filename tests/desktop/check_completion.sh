#!/usr/bin/env bash
# check_completion.sh BUILD_DIR: installs the build into a temporary prefix, lets bash-completion find the
# completion of quorvane-cut there by itself, and checks what it offers on a few command lines.
set -euo pipefail
build=$(realpath "$1")
work=$(mktemp -d "${TMPDIR:-/tmp}/quorvane-completion.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "FAILED: $*" >&2; exit 1; }

cmake --install "$build" --prefix "$work/prefix" >/dev/null
mkdir -p "$work/home" "$work/cwd/media/sub.d"
cd "$work/cwd"
touch media/{a.ogg,B.OGG,c.Ogm,d.oga,e.ogv,f.opus,g.ogx,"h i.ogg",notes.txt,song.mp3,ogg} ./-odd.ogg

# completions LINE: what bash offers at the end of LINE, one per line, sorted. bash-completion looks for the
# completion in the folders of XDG_DATA_DIRS, as it does for an installed program.
completions() {
    env -i HOME="$work/home" PATH="$PATH" XDG_DATA_DIRS="$work/prefix/share" LINE="$1" \
        bash --norc --noprofile -c '
            source /usr/share/bash-completion/bash_completion
            __load_completion quorvane-cut || { echo "NOT FOUND"; exit 0; }
            read -r -a COMP_WORDS <<<"$LINE"
            [[ $LINE == *" " ]] && COMP_WORDS+=("")
            COMP_CWORD=$((${#COMP_WORDS[@]} - 1))
            COMP_LINE=$LINE
            COMP_POINT=${#LINE}
            COMPREPLY=()
            function=$(complete -p quorvane-cut | sed -n "s/.*-F \([^ ]*\) .*/\1/p")
            "$function" quorvane-cut "${COMP_WORDS[COMP_CWORD]}" "${COMP_WORDS[COMP_CWORD - 1]}"
            printf "%s\n" "${COMPREPLY[@]}"' | sed '/^$/d' | LC_ALL=C sort
}
expect() {
    local line=$1 expected
    expected=$(printf '%s\n' "${@:2}" | sed '/^$/d' | LC_ALL=C sort)
    local got
    got=$(completions "$line")
    if [ "$got" != "$expected" ]; then
        echo "for '$line' expected:" >&2; echo "$expected" >&2
        echo "but got:" >&2; echo "$got" >&2
        fail "completion of '$line'"
    fi
}

[ -f "$work/prefix/share/bash-completion/completions/quorvane-cut" ] ||
    fail "the completion is not installed in share/bash-completion/completions"
ogg_files=(media/B.OGG media/a.ogg media/c.Ogm media/d.oga media/e.ogv media/f.opus media/g.ogx "media/h i.ogg"
    media/sub.d)

all_options=(-o -d -j --split-at --cue --chapters --silence --segments --range --join --remove --dry-run --json --force --no-verify
    -h --help --version --)
expect 'quorvane-cut -' "${all_options[@]}"
expect 'quorvane-cut --' $(printf '%s\n' "${all_options[@]}" | grep -- '^--')
expect 'quorvane-cut --v' --version
expect 'quorvane-cut media/' "${ogg_files[@]}"
expect 'quorvane-cut media/a.ogg media/' "${ogg_files[@]}"
expect 'quorvane-cut --help media/a.ogg media/' "${ogg_files[@]}"
expect 'quorvane-cut media/a.ogg media/x.ogg '
expect 'quorvane-cut media/a.ogg media/x.ogg 1:00 '
expect 'quorvane-cut media/a.ogg media/x.ogg 0 -' "${all_options[@]}"
expect 'quorvane-cut media/a.ogg media/x.ogg -0:0'
expect 'quorvane-cut -- -' -odd.ogg
# After "--", a second "--" is an operand (OUTPUT here), so the times follow.
expect 'quorvane-cut -- a.ogg -- media/a'
expect 'quorvane-cut -- -x.ogg media/a' media/a.ogg
# Batches: one INPUT, nothing for ranges or option values, a cue sheet, a folder, every FILE of --range.
touch media/show.cue
expect 'quorvane-cut -o %n.ogg media/a.ogg '
expect 'quorvane-cut -o ' 
expect 'quorvane-cut media/a.ogg --cue media/' media/show.cue media/sub.d
expect 'quorvane-cut media/a.ogg -d media/' media/sub.d
expect 'quorvane-cut --range 1 2 -d out media/a.ogg media/' "${ogg_files[@]}"
expect 'quorvane-cut --range 1 '
expect 'quorvane-cut --silence -40,1 media/' "${ogg_files[@]}"
expect 'quorvane-cut --silence media/a.ogg media/'
expect 'quorvane-cut --join media/' "${ogg_files[@]}"
expect 'quorvane-cut --join media/a.ogg media/'
expect 'quorvane-cut --remove 1 '
expect 'quorvane-cut --remove 1 2 media/' "${ogg_files[@]}"
echo "the completion of quorvane-cut offers its options and Ogg files"
