#!/bin/sh
# install_test.sh BUILD_DIR: installs the build under a scratch DESTDIR and checks the result.
set -eu
build="$1"
tmp=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-install-XXXXXX")
trap 'rm -rf "$tmp"' EXIT
prefix=/opt/quorvel-check
root="$tmp/stage$prefix"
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

DESTDIR="$tmp/stage" cmake --install "$build" --prefix "$prefix" >"$tmp/install.log"

id=org.quorvel.Quorvel
desktop="$root/share/applications/$id.desktop"
launcher="$root/libexec/quorvel/quorvel-launcher"
for f in bin/quorvel "share/metainfo/$id.metainfo.xml" "share/icons/hicolor/scalable/apps/$id.svg" \
         bin/quorvelctl share/man/man1/quorvelctl.1.gz share/bash-completion/completions/quorvelctl; do
    check "installs $f" test -f "$root/$f"
done
for size in 16 24 32 48 64 128 256; do
    check "installs the ${size}x$size icon" test -f "$root/share/icons/hicolor/${size}x$size/apps/$id.png"
done
check "the launcher is executable" test -x "$launcher"
check "the menu entry runs the installed launcher" \
    grep -qx "Exec=$prefix/libexec/quorvel/quorvel-launcher --recording %f" "$desktop"
check "the menu entry opens recordings" grep -qx "MimeType=application/x-quorvel-recording;" "$desktop"
mime="$root/share/mime/packages/$id.xml"
check "installs the recordings' file type" test -f "$mime"
check "the file type is well-formed XML" xmllint --noout "$mime"
# The desktop's own database, made from it, knows a recording by its first line.
mkdir -p "$tmp/mime/packages"
cp "$mime" "$tmp/mime/packages/"
check "the file type builds into a MIME database" update-mime-database "$tmp/mime"
check "the database knows the recordings" grep -q "application/x-quorvel-recording" "$tmp/mime/types"
check "the menu entry names the icon" grep -qx "Icon=$id" "$desktop"
check "the launcher starts the installed binary" grep -q "exec \"$prefix/bin/quorvel\"" "$launcher"
check "the menu entry is valid" desktop-file-validate "$desktop"
check "the metainfo is valid" appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml"
check "the menu entry names the window's class" grep -qx "StartupWMClass=Quorvel" "$desktop"
check "the menu entry has an Italian comment" grep -q "^Comment\[it\]=." "$desktop"
check "the metainfo names the licence" \
    grep -q "<project_license>GPL-3.0-or-later</project_license>" "$root/share/metainfo/$id.metainfo.xml"
check "the metainfo has an Italian summary" \
    grep -q '<summary xml:lang="it">' "$root/share/metainfo/$id.metainfo.xml"

# Documentation as Debian wants it: compressed without name or time stamp, the copyright file in
# the machine-readable format.
man="$root/share/man/man1/quorvel.1.gz"
doc="$root/share/doc/quorvel"
check "installs the manual page" test -f "$man"
check "installs the copyright file" test -f "$doc/copyright"
check "installs the changelog" test -f "$doc/changelog.Debian.gz"
for gz in "$man" "$root/share/man/man1/quorvelctl.1.gz" "$doc/changelog.Debian.gz"; do
    # Bytes 4-7 of a gzip header are the time stamp; bit 3 of byte 3 says a file name follows.
    check "$(basename "$gz") is gzip without name or time stamp" \
        test "$(od -An -tx1 -j3 -N5 "$gz" | tr -d ' ')" = "0000000000"
done
check "the copyright file is machine-readable" \
    grep -qx "Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/" "$doc/copyright"
check "the copyright file names the licence" grep -qx "License: GPL-3+" "$doc/copyright"
for page in "$man" "$root/share/man/man1/quorvelctl.1.gz"; do
    check "$(basename "$page") reads without warnings" \
        sh -c "[ -z \"\$(LC_ALL=C.UTF-8 MANWIDTH=80 man --warnings -l '$page' 2>&1 >/dev/null)\" ]"
done
for section in "WORKING DIRECTORY" ENVIRONMENT SIGNALS "EXIT STATUS" FILES; do
    check "the manual page has $section" sh -c "zcat '$man' | grep -qx '.SH \"*$section\"*'"
done
check "the manual page names QUORVEL_PORT_DIR" sh -c "zcat '$man' | grep -q QUORVEL_PORT_DIR"

# The launcher against a stand-in for the utility that tells where it runs and what it got.
stub="$tmp/stub"
printf '#!/bin/sh\npwd\necho "args: $*"\n' >"$stub"
chmod +x "$stub"
sed "s|$prefix/bin/quorvel|$stub|" "$launcher" >"$tmp/launcher"
run() {  # run ENV...: the launcher with only these variables
    env -i PATH=/usr/bin:/bin "$@" sh "$tmp/launcher" --one two 2>&1
}
expect() {  # expect DESCRIPTION EXPECTED-OUTPUT ENV...
    what="$1"
    wanted="$2"
    shift 2
    got=$(run "$@" || true)
    check "$what" test "$got" = "$wanted"
    [ "$got" = "$wanted" ] || echo "   got: $got"
}
expect "starts in ~/.local/share/quorvel" "$tmp/home/.local/share/quorvel
args: --one two" HOME="$tmp/home"
check "makes the data directory private" test "$(stat -c %a "$tmp/home/.local/share/quorvel")" = 700
expect "starts in \$XDG_DATA_HOME/quorvel" "$tmp/xdg/quorvel
args: --one two" HOME="$tmp/home" XDG_DATA_HOME="$tmp/xdg"
expect "ignores a relative XDG_DATA_HOME" "$tmp/home/.local/share/quorvel
args: --one two" HOME="$tmp/home" XDG_DATA_HOME=relative/dir
recording() {  # recording ARGS...: the launcher as the menu entry's file type runs it
    (cd "$tmp" && env -i PATH=/usr/bin:/bin HOME="$tmp/home" sh "$tmp/launcher" --recording "$@" 2>&1)
}
check "opens a recording given by a relative path" \
    test "$(recording night.csv | tail -n 1)" = "args: --open=$tmp/night.csv"
check "opens a recording whose name looks like an option" \
    test "$(recording -x.csv | tail -n 1)" = "args: --open=$tmp/-x.csv"
check "opens a recording given by an absolute path" \
    test "$(recording /data/a\ b.csv | tail -n 1)" = "args: --open=/data/a b.csv"
check "starts as from the menu when no file is given" test "$(recording | tail -n 1)" = "args: "
check "refuses to start without a home" sh -c "! env -i PATH=/usr/bin:/bin sh '$tmp/launcher' >/dev/null 2>&1"

[ "$failures" -eq 0 ]
