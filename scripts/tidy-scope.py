#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Narrows the sources clang-tidy checks to what changed since a commit.

Reads the candidate sources (one path per line, relative to the repository) on standard input and
prints those that changed since REV or include a changed file, as the build's dependency data
says. Prints them all when that cannot be told for certain: REV is not a commit here, the build
has no dependency data, or a file that changes how everything is checked or compiled changed.
    scripts/tidy-scope.py REV BUILD-DIR
"""
import os
import subprocess
import sys

# A change to one of these can bring a finding into any file.
EVERYTHING = ('.clang-tidy', 'CMakeLists.txt', 'CMakePresets.json', 'scripts/static-checks.sh',
              'scripts/tidy-scope.py')


def git(*args):
    return subprocess.run(['git', *args], capture_output=True, text=True, check=False)


def changed_since(rev):
    if git('cat-file', '-e', rev + '^{commit}').returncode != 0:
        return None
    diff = git('diff', '--name-only', rev)  # against the working tree: local edits count too
    untracked = git('ls-files', '--others', '--exclude-standard')
    if diff.returncode != 0 or untracked.returncode != 0:
        return None
    return set(diff.stdout.split()) | set(untracked.stdout.split())


def includers(build, root, changed):
    """Maps each source the build compiled to whether it or anything it includes changed."""
    deps = subprocess.run(['ninja', '-C', build, '-t', 'deps'], capture_output=True, text=True,
                          check=False)
    if deps.returncode != 0:
        return None
    hit, source, touched = set(), None, False

    def close():
        if source and touched:
            hit.add(source)

    for line in deps.stdout.splitlines():
        if not line.strip():
            continue
        if not line.startswith(' '):
            close()
            source, touched = None, False
            continue
        path = os.path.relpath(os.path.normpath(os.path.join(build, line.strip())), root)
        if source is None:
            source = path  # a compiled object's first dependency is its source
        if path in changed:
            touched = True
    close()
    return hit if deps.stdout.strip() else None


def main():
    rev, build = sys.argv[1], sys.argv[2]
    candidates = [line.strip() for line in sys.stdin if line.strip()]
    root = os.getcwd()
    changed = changed_since(rev)
    scope = None
    if changed is not None and not any(
            path in EVERYTHING or path.endswith(('/CMakeLists.txt', '.cmake')) for path in changed):
        scope = includers(build, root, changed)
    if scope is None:
        print('static-checks: checking every file (no usable base or dependency data)',
              file=sys.stderr)
    for path in candidates:
        if scope is None or path in scope or path in changed:
            print(path)


main()
