#!/bin/sh
# Builds the German locale that command_set_test runs under (its decimal point is a comma) into
# DIR/de_DE.UTF-8, once: a CTest fixture runs this before the test, and a locale built by an
# earlier run is kept. Without localedef nothing is built and the test skips its German run.
#   make_test_locale.sh DIR
set -eu
dir="$1"
if [ -f "$dir/de_DE.UTF-8/LC_NUMERIC" ]; then
    exit 0
fi
if ! command -v localedef >/dev/null 2>&1; then
    echo "localedef is not installed: command_set_test skips its run under a German locale"
    exit 0
fi
mkdir -p "$dir"
tmp=$(mktemp -d "$dir/.de_DE.XXXXXX")
trap 'rm -rf "$tmp"' EXIT
# localedef warns about the charmap but builds the locale; its status says so.
status=0
localedef -i de_DE -c -f UTF-8 "$tmp/de_DE.UTF-8" >/dev/null 2>&1 || status=$?
if [ ! -f "$tmp/de_DE.UTF-8/LC_NUMERIC" ]; then
    echo "localedef could not build de_DE.UTF-8 (status $status)" >&2
    exit 1
fi
# Into place in one step: a test that runs meanwhile sees the whole locale or none.
mv -T "$tmp/de_DE.UTF-8" "$dir/de_DE.UTF-8" 2>/dev/null || [ -f "$dir/de_DE.UTF-8/LC_NUMERIC" ]
