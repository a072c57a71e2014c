#!/usr/bin/env bash
# Runs scripts/check-layers on small git trees built in a temporary folder: it passes a tree whose
# includes go down and fails one with a climbing include, a sibling crossing or a source including
# tests/, naming each file and line, and one whose README's table of floors disagrees with the check.
# Usage: tests/tools/check_layers_test.sh PATH/TO/scripts/check-layers
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PATH/TO/check-layers" >&2; exit 2; }
check="$1"
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT

fail() { echo "check_layers_test: $*" >&2; exit 1; }
# put FILE LINE...: writes the lines into FILE of the tree and adds it to the index.
put() {
  local file="$1"
  shift
  mkdir -p "$tree/$(dirname "$file")"
  printf '%s\n' "$@" >"$tree/$file"
  git -C "$tree" add "$file"
}

git -C "$tree" init -q
put bodies/geometry.h '#pragma once' '#include <vector>'
put view/view.h '#pragma once' '#include "bodies/geometry.h"'
put apps/headless/command.h '#pragma once'
# Above every floor, so not checked.
put tests/view/view_test.cpp '#include "apps/headless/command.h"' '#include "view/view.h"'

# A tree whose includes all go down passes.
out="$("$check" "$tree")" || fail "the good tree failed: $out"
[ "$out" = "check-layers: 1 includes, all go down" ] || fail "unexpected report on the good tree: $out"

# A climbing include fails, naming its file and line.
put bodies/body.h '#pragma once' '#include "bodies/geometry.h"' '#include "view/view.h"'
rc=0
out="$("$check" "$tree")" || rc=$?
[ "$rc" -eq 1 ] || fail "the climbing include gave exit status $rc: $out"
grep -qF 'bodies/body.h:3: includes "view/view.h" (floor bodies/ may include only bodies/)' <<<"$out" \
  || fail "the climbing include is not named: $out"
[ "$(grep -c ': includes ' <<<"$out")" -eq 1 ] || fail "more than the climbing include reported: $out"

# A sibling crossing and a source including tests/ fail too.
put apps/window/main.cpp '#include "view/view.h"' '#include "apps/headless/command.h"'
put view/clip.cpp '#include "tests/support/fixture.h"'
rc=0
out="$("$check" "$tree")" || rc=$?
[ "$rc" -eq 1 ] || fail "the crossings gave exit status $rc: $out"
grep -qF 'apps/window/main.cpp:2: includes "apps/headless/command.h"' <<<"$out" \
  || fail "the sibling crossing is not named: $out"
grep -qF 'view/clip.cpp:1: includes "tests/support/fixture.h"' <<<"$out" || fail "the include of tests/ is not named: $out"
[ "$(grep -c ': includes ' <<<"$out")" -eq 3 ] || fail "expected three faults: $out"

# The README's table of floors must say what the check allows: the repository's own README passes, and
# one row changed fails, naming the row.
rm -f "$tree/apps/window/main.cpp" "$tree/view/clip.cpp"
put bodies/body.h '#pragma once' '#include "bodies/geometry.h"'
readme="$(dirname "$check")/../README.md"
cp "$readme" "$tree/README.md"
out="$("$check" "$tree")" || fail "the repository's README disagrees with the check: $out"
sed -i 's/^\(| `view\/` |.*| `visibility\/`, `bodies\/`\) |$/\1, `shading\/` |/' "$tree/README.md"
rc=0
out="$("$check" "$tree")" || rc=$?
[ "$rc" -eq 1 ] || fail "a README table that lets view/ include shading/ gave exit status $rc: $out"
grep -qF 'the Layout table lets view/ include visibility/, bodies/, shading/' <<<"$out" \
  || fail "the README row is not named: $out"
echo "check_layers_test: passed"
