#!/bin/sh
# Static checks, both without a single finding:
# - clang-format: every C++ file of src, sim, tests and bench is formatted as .clang-format says;
# - clang-tidy with the repository's .clang-tidy on every source file of src and sim (and the
#   headers they include from there), compiled as the build compiles them.
#   scripts/static-checks.sh [--format-only] [--since BASE-FILE] [--record BASE-FILE] [PRESET]
# PRESET defaults to default; it must be configured (its compile_commands.json is used; ./test
# configures it). Runs clang-tidy on every core.
# --since BASE-FILE: clang-tidy checks only the sources changed since the base's commit, those
# that include a changed file (as the built PRESET's dependency data says) and those compiled
# otherwise than then; the whole tree when the base is unusable, the build has no dependency data
# yet, or the checks' own settings changed. CI uses .ci/tidy-base, which scripts/stress.sh writes
# after a whole run that passed.
# --record BASE-FILE: after a run without findings, writes that base (use it on a whole run).
set -eu
cd "$(dirname "$0")/.."
format_only=0
since=""
record=""
while [ $# -gt 0 ]; do
    case "$1" in
        --format-only) format_only=1 && shift ;;
        --since) since="${2:?--since needs a base file}" && shift 2 ;;
        --record) record="${2:?--record needs a base file}" && shift 2 ;;
        *) break ;;
    esac
done
if [ -n "$since" ] && [ -n "$record" ]; then
    echo "static-checks: --record needs a whole run, not one --since a base" >&2
    exit 1
fi
preset="${1:-default}"
build="build/$preset"
if [ "$format_only" -eq 0 ] && [ ! -f "$build/compile_commands.json" ]; then
    echo "static-checks: $build/compile_commands.json is missing: cmake --preset $preset" >&2
    exit 1
fi
for tool in clang-format clang-tidy; do
    command -v "$tool" >/dev/null 2>&1 || {
        echo "static-checks: $tool is not installed (scripts/install-deps.sh)" >&2
        exit 1
    }
done

status=0
out=$(mktemp)
trap 'rm -f "$out" "$out.files"' EXIT

echo "static-checks: clang-format"
find src sim tests bench -name '*.cpp' -o -name '*.h' | sort >"$out.files"
if ! xargs clang-format --dry-run --Werror <"$out.files" >"$out" 2>&1; then
    cat "$out"
    echo "static-checks: files that break the format:" >&2
    grep -o '^[^:]*\.\(cpp\|h\):' "$out" | sort -u | sed 's/:$//; s/^/    /' >&2
    echo "static-checks: fix with: clang-format -i FILE..." >&2
    status=1
fi
rm -f "$out.files"
if [ "$format_only" -eq 1 ]; then
    [ "$status" -eq 0 ] && echo "static-checks: formatted"
    exit "$status"
fi

echo "static-checks: clang-tidy"
# Every warning is a finding. A finding located outside the repository is not one of ours: the
# analyzer reports a path that passes through our code and ends in a library header (Qt's
# invokeMethod hands its call object to Qt, which the analyzer cannot follow) even where
# HeaderFilterRegex leaves those headers out; such findings are dropped, with their notes.
# Each clang-tidy writes a file of its own, so that parallel runs do not mix their lines. One file
# a run: clang-tidy 14 has crashed now and then on a run of several files, and a file whose run
# crashed is checked again once; a second crash is a failure, not a file left unchecked.
root=$(pwd -P)
tidy=$(mktemp -d)
db=$(mktemp -d)
trap 'rm -rf "$out" "$out.files" "$out.scope" "$tidy" "$db"' EXIT
# The build's precompiled headers are GCC's, which clang cannot read: clang-tidy parses the headers
# themselves, so a source that leans on the precompiled header for an include is found out here.
sed -e 's# -Winvalid-pch##g' -e 's# -include [^ ]*/cmake_pch\.hxx##g' \
    "$build/compile_commands.json" >"$db/compile_commands.json"
find src sim -name '*.cpp' | sort >"$out.files"
if [ -n "$since" ]; then
    scripts/tidy-scope.py "$since" "$db" "$build" <"$out.files" >"$out.scope"
    mv "$out.scope" "$out.files"
fi
echo "static-checks: clang-tidy on $(wc -l <"$out.files") files"
TIDY_OUT="$tidy" xargs -r -P "$(nproc 2>/dev/null || echo 2)" -n 1 sh -c '
        log=$(mktemp "$TIDY_OUT/XXXXXX")
        for attempt in 1 2; do
            clang-tidy -p "$0" --quiet --warnings-as-errors="*" "$1" >"$log" 2>&1 || true
            grep -q "^Stack dump" "$log" || exit 0
        done
        echo "$1:1:1: error: clang-tidy crashed twice on this file [static-checks]" >>"$log"
    ' "$db" <"$out.files" || true
cat "$tidy"/* >"$out" 2>/dev/null || true
awk -v root="$root/" '
    /^[^ ].*: (warning|error): / { keep = index($0, root) == 1 || $0 !~ /^\//; if (keep) n++ }
    /^[0-9]+ warnings? (and [0-9]+ errors? )?generated\.$/ { next }
    /^Suppressed [0-9]+ warnings/ || /^Use -header-filter/ || /^Use -system-headers/ { next }
    keep { print }
    END { if (n > 0) { printf "static-checks: clang-tidy findings: %d\n", n > "/dev/stderr"; exit 1 } }
' "$out" || status=1

[ "$status" -eq 0 ] && echo "static-checks: no findings"
if [ "$status" -eq 0 ] && [ -n "$record" ]; then
    scripts/tidy-scope.py --record "$db" >"$record"
fi
exit "$status"
