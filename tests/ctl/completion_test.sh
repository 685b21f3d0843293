#!/bin/bash
# completion_test.sh COMPLETION QUORVELCTL: quorvelctl's bash completion offers the right words
# at each place (bash-completion's helpers are stood in for, so the test needs only bash). The
# instruments come from the program itself (list --known), run in a working directory of its own.
set -u
_init_completion() {
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
}
_filedir() { COMPREPLY=("<files>"); }
compopt() { :; }
# shellcheck source=/dev/null
. "$1"
ctl=$2

work=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-completion-XXXXXX")
trap 'rm -rf "$work"' EXIT
mkdir "$work/ports"
ln -s /dev/null "$work/ports/COM3"
ln -s /dev/null "$work/ports/COM12"
export QUORVEL_PORT_DIR=$work/ports
cd "$work" || exit 1
# DevicesDB.str: a count, then 60-byte records (serial in 20 bytes, name in 40).
record() {
    printf '%s' "$1"
    head -c $((20 - ${#1})) /dev/zero
    printf '%s' "$2"
    head -c $((40 - ${#2})) /dev/zero
}
{
    printf '\002\000\000\000'
    record KV-10231 "Pump house"
    record KV-20488 KV-20488
} >DevicesDB.str

failures=0
expect() {  # expect "OFFERED" WORD... (the last word is the one completed)
    local want=$1
    shift
    COMP_WORDS=("$ctl" "$@")
    COMP_CWORD=$#
    COMPREPLY=()
    _quorvelctl
    if [[ "${COMPREPLY[*]}" != "$want" ]]; then
        echo "FAILED: [$*] offered '${COMPREPLY[*]}', not '$want'"
        failures=$((failures + 1))
    fi
}

expect "read reset restore" re
expect "serve" ser
expect "COM12 COM3 KV-10231 Pump\\ house KV-20488" get ""
expect "KV-10231 KV-20488" get KV
expect "Pump\\ house" get Pu
expect "mode factors" get COM3 ""
expect "mode factors" get --json COM3 ""
expect "offset" set COM3 factor off
expect "" set COM3 factor offset ""
expect "highAlarm" set COM3 factor offset 1 high
expect "B A reed" set COM3 mode 4-20mA ""
expect "none wpa wep" provision COM3 --security ""
expect "<files>" provision COM3 --password-file ""
expect "" provision --ssid ""
expect "--count --csv" read COM3 --follow --c
expect "" read --count ""
expect "<files>" restore COM3 ""
expect "" list ""
expect "--known" list --kn
expect "mqtt:// mqtts://" serve --mqtt ""
expect "0 1 2" serve --qos ""
expect "<files>" serve --tls ""
expect "<files>" serve --password-file ""
expect "" serve --host ""
expect "" serve --mqtt mqtt://h ""
expect "--qos --queue" serve --mqtt mqtt://h --q
# Nothing made in the working directory by asking.
[ "$(ls "$work")" = "$(printf 'DevicesDB.str\nports')" ] || {
    echo "FAILED: the completion made files: $(ls "$work")"
    failures=$((failures + 1))
}
[ "$failures" -eq 0 ] && echo "ok"
