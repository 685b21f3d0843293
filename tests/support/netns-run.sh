#!/bin/sh
# Runs a test inside a private network namespace: only loopback exists, and multicast is routed
# to it, so a beacon to the group arrives on 127.0.0.1 and never leaves the machine.
set -eu
exec unshare -rn sh -c 'ip link set lo up && ip route add 224.0.0.0/4 dev lo src 127.0.0.1 && exec "$@"' netns-run "$@"
