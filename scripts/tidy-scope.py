#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Narrows the sources clang-tidy checks to what changed since its last whole run.

    scripts/tidy-scope.py BASE-FILE COMPILE-DB-DIR BUILD-DIR <candidates >scope
        Reads the candidate sources (paths relative to the repository, one a line) and prints
        those to check: changed since the base's commit, including a changed file (as the
        build's dependency data says), or compiled otherwise than then. All of them when that
        cannot be told for certain: no usable base, no dependency data, or the checks' own
        settings changed.
    scripts/tidy-scope.py --record COMPILE-DB-DIR >BASE-FILE
        Writes the base: this commit and, per source, a digest of its compile command.
"""
import hashlib
import json
import os
import subprocess
import sys

# A change to one of these can bring a finding into any file.
EVERYTHING = ('.clang-tidy', 'scripts/static-checks.sh', 'scripts/tidy-scope.py')


def git(*args):
    return subprocess.run(['git', *args], capture_output=True, text=True, check=False)


def digests(db_dir, root):
    """Each source's compile command, with the checkout's own path taken out, as a digest."""
    with open(os.path.join(db_dir, 'compile_commands.json'), encoding='utf-8') as f:
        entries = json.load(f)
    out = {}
    for e in entries:
        path = os.path.relpath(e['file'], root)
        command = e['command'].replace(root, '.')
        out[path] = hashlib.sha256(command.encode()).hexdigest()[:16]
    return out


def read_base(path):
    try:
        with open(path, encoding='utf-8') as f:
            lines = [line.split() for line in f if line.strip() and not line.startswith('#')]
    except OSError:
        return None, {}
    commit = next((w[1] for w in lines if len(w) == 2 and w[0] == 'commit'), None)
    return commit, {w[1]: w[0] for w in lines if len(w) == 2 and w[0] != 'commit'}


def changed_since(rev):
    if rev is None or git('cat-file', '-e', rev + '^{commit}').returncode != 0:
        return None
    diff = git('diff', '--name-only', rev)  # against the working tree: local edits count too
    untracked = git('ls-files', '--others', '--exclude-standard')
    if diff.returncode != 0 or untracked.returncode != 0:
        return None
    return set(diff.stdout.split()) | set(untracked.stdout.split())


def includers(build, root, changed):
    """The sources the build compiled that are, or include, a changed file."""
    deps = subprocess.run(['ninja', '-C', build, '-t', 'deps'], capture_output=True, text=True,
                          check=False)
    if deps.returncode != 0 or not deps.stdout.strip():
        return None
    hit, source, touched = set(), None, False
    for line in deps.stdout.splitlines() + ['']:
        if not line.startswith(' '):
            if source and touched:
                hit.add(source)
            source, touched = None, False
            continue
        path = os.path.relpath(os.path.normpath(os.path.join(build, line.strip())), root)
        if source is None:
            source = path  # a compiled object's first dependency is its source
        touched = touched or path in changed
    return hit


def main():
    root = os.getcwd()
    if sys.argv[1] == '--record':
        head = git('rev-parse', 'HEAD').stdout.strip()
        print('# The last commit whose whole tree passed clang-tidy, and a digest of each')
        print('# source\'s compile command then (scripts/tidy-scope.py; scripts/stress.sh writes it).')
        print('commit', head)
        for path, digest in sorted(digests(sys.argv[2], root).items()):
            print(digest, path)
        return
    base_file, db_dir, build = sys.argv[1], sys.argv[2], sys.argv[3]
    candidates = [line.strip() for line in sys.stdin if line.strip()]
    commit, recorded = read_base(base_file)
    changed = changed_since(commit)
    scope = None
    if changed is not None and not any(path in EVERYTHING for path in changed):
        scope = includers(build, root, changed)
    if scope is not None:
        now = digests(db_dir, root)
        scope |= {path for path, digest in now.items() if recorded.get(path) != digest}
        scope |= changed
    if scope is None:
        print('static-checks: checking every file (no usable base or dependency data)',
              file=sys.stderr)
    for path in candidates:
        if scope is None or path in scope:
            print(path)


main()
