#!/bin/sh
# lintian_test.sh CPACK BUILD_DIR: builds the Debian package as the README says and checks it as
# Debian does: lintian with neither errors nor warnings, and the fields and files it must carry.
set -eu
cpack="$1"
build="$2"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-deb-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
failures=0
check() {  # check DESCRIPTION COMMAND...
    what="$1"
    shift
    if "$@"; then
        echo "ok: $what"
    else
        echo "FAILED: $what"
        failures=$((failures + 1))
    fi
}

if ! "$cpack" --config "$build/CPackConfig.cmake" -B "$tmp/package" >"$tmp/cpack.log" 2>&1; then
    cat "$tmp/cpack.log"
    echo "FAILED: cpack built no package"
    exit 1
fi
deb=$(ls "$tmp"/package/quorvel_*.deb)
echo "package: $(basename "$deb")"

field() {
    dpkg-deb -f "$deb" "$1"
}
check "the version carries a Debian revision" sh -c "dpkg-deb -f '$deb' Version | grep -qx '[0-9.]*-[0-9]*'"
check "it depends on Qt's translations" sh -c "dpkg-deb -f '$deb' Depends | grep -q 'qt6-translations-l10n'"
check "it depends on the Qt libraries it links" sh -c "dpkg-deb -f '$deb' Depends | grep -q 'libqt6widgets6'"
check "the synopsis is short" test "$(field Description | head -1 | wc -c)" -le 81
check "no description line is longer than 80 characters" \
    test "$(field Description | awk 'length > 80' | wc -l)" -eq 0

dpkg-deb -c "$deb" | awk '{print $6}' >"$tmp/contents"
for f in ./usr/bin/quorvel ./usr/share/doc/quorvel/copyright ./usr/share/doc/quorvel/changelog.Debian.gz \
         ./usr/share/man/man1/quorvel.1.gz ./usr/share/applications/org.quorvel.Quorvel.desktop \
         ./usr/bin/quorvelctl ./usr/share/man/man1/quorvelctl.1.gz \
         ./usr/share/bash-completion/completions/quorvelctl; do
    check "it carries $f" grep -qx "$f" "$tmp/contents"
done

# lintian's own verdict: an error or a warning fails, as does a package it cannot read;
# informational tags are shown but pass.
check "lintian finds no error or warning" \
    lintian --fail-on error,warning --display-info --no-tag-display-limit "$deb"

[ "$failures" -eq 0 ]
