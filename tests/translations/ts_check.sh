#!/bin/sh
# ts_check.sh LUPDATE SOURCE_DIR [LUPDATE_OPTIONS...]: every translations/*.ts file holds every
# text of src/, each one translated, and nothing the sources no longer have.
set -eu
lupdate="$1"
root="$2"
shift 2
tmp=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-ts-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
fail() {
    echo "FAILED: $*"
    failures=$((failures + 1))
}

found=0
for ts in "$root"/translations/*.ts; do
    [ -f "$ts" ] || continue
    found=$((found + 1))
    name=$(basename "$ts")
    if grep -q 'type="unfinished"' "$ts"; then
        fail "$name has unfinished entries:"
        grep -B3 'type="unfinished"' "$ts" | grep '<source>' | sed 's/^ */    /'
    fi
    # lupdate over the sources into a copy: a text new in the sources comes in unfinished, one
    # gone from them stays as vanished or obsolete.
    copy="$tmp/$name"
    cp "$ts" "$copy"
    if ! (cd "$root" && "$lupdate" "$@" src -ts "$copy") >"$tmp/lupdate.log" 2>&1; then
        cat "$tmp/lupdate.log"
        fail "lupdate could not read the sources into $name"
        continue
    fi
    if grep -q 'type="unfinished"' "$copy" && ! grep -q 'type="unfinished"' "$ts"; then
        fail "the sources have texts that $name lacks (run the update_translations target):"
        grep -B3 'type="unfinished"' "$copy" | grep '<source>' | sed 's/^ */    /'
    fi
    if grep -q 'type="vanished"\|type="obsolete"' "$copy"; then
        fail "$name has texts the sources no longer have (run the update_translations target):"
        grep -B3 'type="vanished"\|type="obsolete"' "$copy" | grep '<source>' | sed 's/^ */    /'
    fi
    if ! cmp -s "$ts" "$copy"; then
        fail "$name is not as lupdate writes it (run the update_translations target):"
        diff "$ts" "$copy" | head -20
    fi
    echo "checked: $name"
done
[ "$found" -gt 0 ] || fail "no translation files in $root/translations"
[ "$failures" -eq 0 ]
