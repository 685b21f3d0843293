#!/bin/bash
# completion_test.sh COMPLETION: quorvelctl's bash completion offers the right words at each
# place (bash-completion's helpers are stood in for, so the test needs only bash).
set -u
_init_completion() {
    cur=${COMP_WORDS[COMP_CWORD]}
    prev=${COMP_WORDS[COMP_CWORD - 1]}
    words=("${COMP_WORDS[@]}")
    cword=$COMP_CWORD
}
_filedir() { COMPREPLY=("<files>"); }
# shellcheck source=/dev/null
. "$1"

ports=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-completion-XXXXXX")
trap 'rm -rf "$ports"' EXIT
ln -s /dev/null "$ports/COM3"
ln -s /dev/null "$ports/COM12"
export QUORVEL_PORT_DIR=$ports

failures=0
expect() {  # expect "OFFERED" WORD... (the last word is the one completed)
    local want=$1
    shift
    COMP_WORDS=("$@")
    COMP_CWORD=$(($# - 1))
    COMPREPLY=()
    _quorvelctl
    if [[ "${COMPREPLY[*]}" != "$want" ]]; then
        echo "FAILED: [$*] offered '${COMPREPLY[*]}', not '$want'"
        failures=$((failures + 1))
    fi
}

expect "read reset restore" quorvelctl re
expect "COM12 COM3" quorvelctl get ""
expect "mode factors" quorvelctl get COM3 ""
expect "mode factors" quorvelctl get --json COM3 ""
expect "offset" quorvelctl set COM3 factor off
expect "" quorvelctl set COM3 factor offset ""
expect "highAlarm" quorvelctl set COM3 factor offset 1 high
expect "B A reed" quorvelctl set COM3 mode 4-20mA ""
expect "none wpa wep" quorvelctl provision COM3 --security ""
expect "<files>" quorvelctl provision COM3 --password-file ""
expect "--count --csv" quorvelctl read COM3 --follow --c
expect "<files>" quorvelctl restore COM3 ""
expect "" quorvelctl list ""
[ "$failures" -eq 0 ] && echo "ok"
