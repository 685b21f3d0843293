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
for f in bin/quorvel "share/metainfo/$id.metainfo.xml" "share/icons/hicolor/scalable/apps/$id.svg"; do
    check "installs $f" test -f "$root/$f"
done
for size in 16 24 32 48 64 128 256; do
    check "installs the ${size}x$size icon" test -f "$root/share/icons/hicolor/${size}x$size/apps/$id.png"
done
check "the launcher is executable" test -x "$launcher"
check "the menu entry runs the installed launcher" \
    grep -qx "Exec=$prefix/libexec/quorvel/quorvel-launcher" "$desktop"
check "the menu entry names the icon" grep -qx "Icon=$id" "$desktop"
check "the launcher starts the installed binary" grep -q "exec \"$prefix/bin/quorvel\"" "$launcher"
if command -v desktop-file-validate >/dev/null; then
    check "the menu entry is valid" desktop-file-validate "$desktop"
fi
if command -v appstreamcli >/dev/null; then
    check "the metainfo is valid" appstreamcli validate --no-net "$root/share/metainfo/$id.metainfo.xml"
fi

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
check "refuses to start without a home" sh -c "! env -i PATH=/usr/bin:/bin sh '$tmp/launcher' >/dev/null 2>&1"

[ "$failures" -eq 0 ]
