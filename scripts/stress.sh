#!/bin/sh
# Runs the whole suite several times in a row while busy loops occupy every core, and prints each
# failure with its test name. The suite must hold on a busy machine: run this before resolving.
# Then the static checks on the whole tree (CI checks only what changed since their last whole
# run); when they pass on a tree without local changes, its commit goes into .ci/tidy-base.
#   scripts/stress.sh [RUNS] [PRESET] [-- CTEST-ARGS...]
# RUNS defaults to 5, PRESET to default; the build must exist (./test builds it).
# QUORVEL_STRESS_STATIC=0 leaves the static checks out.
set -eu
cd "$(dirname "$0")/.."
runs="${1:-5}"
preset="${2:-default}"
[ $# -ge 2 ] && shift 2 || shift $#
[ "${1:-}" = "--" ] && shift
case "$runs" in '' | *[!0-9]*) echo "stress: RUNS must be a number" >&2; exit 1 ;; esac

loops=""
stop_loops() {
    for pid in $loops; do kill "$pid" 2>/dev/null || true; done
    loops=""
}
trap stop_loops EXIT
trap 'exit 130' INT
trap 'exit 143' TERM

cores=$(nproc 2>/dev/null || echo 2)
i=0
while [ "$i" -lt "$cores" ]; do
    # A busy loop that ends by itself after an hour at the latest.
    timeout 3600 sh -c 'while :; do :; done' &
    loops="$loops $!"
    i=$((i + 1))
done

log_dir=$(mktemp -d "${TMPDIR:-/tmp}/quorvel-stress.XXXXXX")
failed_runs=0
run=1
while [ "$run" -le "$runs" ]; do
    log="$log_dir/run$run.log"
    start=$(date +%s)
    if ctest --preset "$preset" "$@" >"$log" 2>&1; then
        echo "stress: run $run of $runs passed ($(($(date +%s) - start)) s)"
    else
        failed_runs=$((failed_runs + 1))
        echo "stress: run $run of $runs FAILED ($(($(date +%s) - start)) s); log: $log"
        # ctest's summary names each failed test; the gtest lines say which case and why.
        sed -n '/tests failed out of/,$p' "$log" | grep -E '^[[:space:]]+[0-9]+ - ' || true
        grep -E '^\[  FAILED  \]|Failure$|^.*: Failure' "$log" | sort -u | head -n 40 || true
    fi
    run=$((run + 1))
done
stop_loops
echo "stress: $((runs - failed_runs)) of $runs runs passed beside $cores busy loops; logs in $log_dir"
static_failed=0
if [ "${QUORVEL_STRESS_STATIC:-1}" != 0 ]; then
    # The base is the normal build's: CI compares its own compile commands with it.
    if [ "$preset" = default ] && [ -z "$(git status --porcelain --untracked-files=no)" ]; then
        if scripts/static-checks.sh --record .ci/tidy-base "$preset"; then
            echo "stress: the whole tree passed the static checks; commit .ci/tidy-base if it changed"
        else
            static_failed=1
        fi
    else
        echo "stress: local changes: .ci/tidy-base is left as it is"
        scripts/static-checks.sh "$preset" || static_failed=1
    fi
fi
[ "$failed_runs" -eq 0 ] && [ "$static_failed" -eq 0 ]
