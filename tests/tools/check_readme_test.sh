#!/usr/bin/env bash
# Runs scripts/check-readme on small checkouts made in a temporary folder: it runs a README's sh commands
# in order in a copy of the checkout with its build/, passes when all succeed, fails naming the line of one
# that fails, leaves out the commands and blocks it should, and never writes into the checkout.
# Usage: tests/tools/check_readme_test.sh PATH/TO/scripts/check-readme
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PATH/TO/check-readme" >&2; exit 2; }
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT

fail() { echo "check_readme_test: $*" >&2; exit 1; }
mkdir -p "$tree/scripts" "$tree/build" "$tree/scenes"
cp "$1" "$tree/scripts/check-readme"
printf 'kept\n' >"$tree/scenes/a.txt"
# The built program: says where it runs and what it was given.
printf '#!/bin/sh\necho "tool in $(basename "$PWD"): $*" >>log.txt\n' >"$tree/build/tool"
chmod +x "$tree/build/tool"
git -C "$tree" init -q
git -C "$tree" add scripts scenes
fence='```'
# readme NAME LINE...: writes the lines as NAME in the checkout.
readme() {
  local name="$1"
  shift
  printf '%s\n' "$@" >"$tree/$name"
}
check() { (cd "$tree" && scripts/check-readme "$@"); }

# Commands run in order in one folder, with the checkout's files and build/; a backslash joins lines.
readme GOOD.md '# A project' '' "${fence}sh" 'build/tool first   # a comment' 'printf views > views.txt' \
  "$fence" 'Some text.' '' "${fence}sh" 'test -f views.txt && test -f scenes/a.txt' 'build/tool \' \
  '  second' 'rm scenes/a.txt; echo new > scenes/b.txt' "$fence" "${fence}text" 'false' "$fence"
out="$(check GOOD.md)" || fail "the good README failed: $out"
grep -qxF 'check-readme: 5 commands ran, 0 failed, 0 skipped' <<<"$out" || fail "unexpected report: $out"
grep -qF 'GOOD.md:11: ok in' <<<"$out" || fail "the joined command is not named by its first line: $out"
[ "$(cat "$tree/scenes/a.txt")" = kept ] && [ ! -e "$tree/scenes/b.txt" ] && [ ! -e "$tree/views.txt" ] \
  && [ ! -e "$tree/log.txt" ] && [ ! -e "$tree/build/log.txt" ] || fail "a command wrote into the checkout"

# A failing command fails the check, named by its file and line, with its output; the rest still run.
readme BAD.md "${fence}sh" 'build/tool ok' 'echo broken >&2; exit 3' 'build/tool after' "$fence"
rc=0
out="$(check BAD.md)" || rc=$?
[ "$rc" -eq 1 ] || fail "the failing command gave exit status $rc: $out"
grep -qF 'check-readme: BAD.md:3: exit status 3: echo broken >&2; exit 3' <<<"$out" \
  || fail "the failing command is not named: $out"
grep -qxF '    broken' <<<"$out" || fail "the failing command's output is not shown: $out"
grep -qxF 'check-readme: 3 commands ran, 1 failed, 0 skipped' <<<"$out" || fail "unexpected report: $out"

# The scripts, the window, the cluster runs and marked blocks are left out and counted.
readme SKIP.md "${fence}sh" './run   # builds and opens the window' './test' 'NO_LOCKUP_PREVENTION=1 build/penumbra' \
  'mpirun -n 4 build/tool' 'build/tool kept' "$fence" '<!-- check-readme: skip (takes an hour) -->' \
  "${fence}sh" 'false' 'exit 1' "$fence"
out="$(check SKIP.md)" || fail "the skipped commands ran: $out"
grep -qxF 'check-readme: 1 commands ran, 0 failed, 6 skipped' <<<"$out" || fail "unexpected report: $out"

# A block that is not closed is an error, not a silent pass.
readme OPEN.md "${fence}sh" 'build/tool'
rc=0
out="$(check OPEN.md 2>&1)" || rc=$?
[ "$rc" -ne 0 ] && grep -qF 'is not closed' <<<"$out" || fail "the open block passed: $out"
echo "check_readme_test: all cases passed"
