# bash completion for quorvelctl                               -*- shell-script -*-
# SPDX-License-Identifier: GPL-3.0-or-later

# Instruments: the port directory's entries when QUORVEL_PORT_DIR names one. Nothing asks the
# instruments themselves: a completion must not open ports another program may be using.
_quorvelctl_instruments()
{
    if [[ -n ${QUORVEL_PORT_DIR-} && -d $QUORVEL_PORT_DIR ]]; then
        local entry
        for entry in "$QUORVEL_PORT_DIR"/*; do
            [[ -e $entry || -L $entry ]] && printf '%s\n' "${entry##*/}"
        done
    fi
}

_quorvelctl()
{
    local cur prev words cword
    _init_completion || return

    local commands="help list read get set reset backup compare restore provision name"
    if ((cword == 1)); then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        return
    fi
    local command=${words[1]}

    case $prev in
        --password-file | --dns-password-file)
            _filedir
            return
            ;;
        --security)
            COMPREPLY=($(compgen -W "none wpa wep" -- "$cur"))
            return
            ;;
        --wait-wifi | --count | --interval | --port | --ssid | --internet | --internet-host | \
            --dns-service)
            return
            ;;
    esac

    local options=""
    case $command in
        help)
            ((cword == 2)) && COMPREPLY=($(compgen -W "$commands" -- "$cur"))
            return
            ;;
        list) options="--wait-wifi --json" ;;
        read) options="--count --follow --interval --csv --json" ;;
        get) options="--json" ;;
        restore) options="--yes" ;;
        provision)
            options="--ssid --security --password-file --port --lan --internet --internet-host
                --dns-service --dns-password-file"
            ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
        return
    fi

    # The positional arguments after the command, counted without the options and their values.
    local i position=0
    for ((i = 2; i < cword; i++)); do
        case ${words[i]} in
            --wait-wifi | --count | --interval | --ssid | --security | --password-file | --port | \
                --internet | --internet-host | --dns-service | --dns-password-file)
                ((i++))
                ;;
            -*) ;;
            *) ((position++)) ;;
        esac
    done

    if ((position == 0)) && [[ $command != list ]]; then
        COMPREPLY=($(compgen -W "$(_quorvelctl_instruments)" -- "$cur"))
        return
    fi
    case $command in
        get) ((position == 1)) && COMPREPLY=($(compgen -W "mode factors" -- "$cur")) ;;
        set)
            if ((position == 1)); then
                COMPREPLY=($(compgen -W "factor mode" -- "$cur"))
            elif [[ ${words[3]} == factor ]] && (((position - 2) % 2 == 0)); then
                COMPREPLY=($(compgen -W "rateScaling dpPosition offset lowAlarm highAlarm
                    reference fullscale totalScaling divisionFactor maxPeriod" -- "$cur"))
            elif [[ ${words[3]} == mode ]] && ((position == 2)); then
                COMPREPLY=($(compgen -W "0-5V 1-5V 0-10V 2-10V 0-20mA 4-20mA" -- "$cur"))
            elif [[ ${words[3]} == mode ]] && ((position == 3)); then
                COMPREPLY=($(compgen -W "B A reed" -- "$cur"))
            fi
            ;;
        backup | compare | restore) ((position == 1)) && _filedir json ;;
    esac
} &&
    complete -F _quorvelctl quorvelctl
