# bash completion for quorvelctl                               -*- shell-script -*-
# SPDX-License-Identifier: GPL-3.0-or-later
#
# The commands and options are those of quorvelctl's command table (src/ctl/command_table.cpp);
# tests/ctl hold the two to each other.

# Instruments: what "quorvelctl list --known" names (port names, stored serial numbers and
# names). It asks no instrument and opens no port: a completion must not disturb a port another
# program may be using.
_quorvelctl_instruments()
{
    local program=$1 cur=$2 word
    local IFS=$'\n'
    for word in $("$program" list --known 2>/dev/null); do
        [[ $word == "$cur"* ]] && printf '%q\n' "$word"
    done
}

# The options of a command that take a value.
_quorvelctl_valued()
{
    case $1 in
        list) echo "--wait-wifi" ;;
        read) echo "--count --interval" ;;
        provision)
            echo "--ssid --security --password-file --port --internet --internet-host
                --dns-service --dns-password-file"
            ;;
        serve)
            echo "--mqtt --topic-prefix --host --interval --qos --queue --username
                --password-file --tls --client-id"
            ;;
    esac
}

_quorvelctl()
{
    local cur prev words cword
    _init_completion || return

    local commands="help list read get set reset backup compare restore provision name serve"
    if ((cword == 1)); then
        COMPREPLY=($(compgen -W "$commands" -- "$cur"))
        return
    fi
    local command=${words[1]}

    case $prev in
        --password-file | --dns-password-file | --tls)
            _filedir
            return
            ;;
        --security)
            COMPREPLY=($(compgen -W "none wpa wep" -- "$cur"))
            return
            ;;
        --qos)
            COMPREPLY=($(compgen -W "0 1 2" -- "$cur"))
            return
            ;;
        --mqtt)
            COMPREPLY=($(compgen -W "mqtt:// mqtts://" -- "$cur"))
            compopt -o nospace 2>/dev/null
            return
            ;;
        --ha-discovery)
            # Its value may be left out: an option is offered as well.
            if [[ $cur != -* ]]; then
                COMPREPLY=($(compgen -W "homeassistant" -- "$cur"))
                return
            fi
            ;;
        --modbus)
            # Its value may be left out: an option is offered as well.
            if [[ $cur != -* ]]; then
                COMPREPLY=($(compgen -W "5020 127.0.0.1:5020 0.0.0.0:5020" -- "$cur"))
                return
            fi
            ;;
    esac
    local valued
    valued=" $(_quorvelctl_valued "$command" | tr -s ' \n' '  ') "
    if [[ $valued == *" $prev "* ]]; then
        return  # a value of the user's own
    fi

    local options=""
    case $command in
        help)
            ((cword == 2)) && COMPREPLY=($(compgen -W "$commands" -- "$cur"))
            return
            ;;
        list) options="--wait-wifi --json --known" ;;
        read) options="--count --follow --interval --csv --json" ;;
        get) options="--json" ;;
        restore) options="--yes" ;;
        provision)
            options="--ssid --security --password-file --port --lan --internet --internet-host
                --dns-service --dns-password-file"
            ;;
        serve)
            options="--mqtt --topic-prefix --host --interval --wifi --commands --qos --queue
                --username --password-file --tls --client-id --ha-discovery --modbus"
            ;;
    esac
    if [[ $cur == -* ]]; then
        COMPREPLY=($(compgen -W "$options --help" -- "$cur"))
        return
    fi

    # The positional arguments after the command, counted without the options and their values.
    local i position=0
    for ((i = 2; i < cword; i++)); do
        if [[ $valued == *" ${words[i]} "* ]]; then
            ((i++))
        elif [[ ${words[i]} != -* ]]; then
            ((position++))
        fi
    done

    case $command in
        list | serve) return ;;
    esac
    if ((position == 0)); then
        local IFS=$'\n'
        COMPREPLY=($(_quorvelctl_instruments "${words[0]}" "$cur"))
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
