#!/usr/bin/env bash
# Runs ./run in a small checkout of its own, with cmake and the package check replaced by stand-ins that
# note what they were asked: ./run configures build/ beside itself with the benchmarks on, builds the
# default target (every program), and starts the window program in the caller's folder with the
# caller's arguments as given.
# Usage: tests/tools/run_script_test.sh PATH/TO/run
set -euo pipefail
[ $# -eq 1 ] || { echo "usage: $0 PATH/TO/run" >&2; exit 2; }
tree="$(mktemp -d)"
trap 'rm -rf "$tree"' EXIT
fail() { echo "run_script_test: $*" >&2; exit 1; }

checkout="$tree/check out"
mkdir -p "$checkout/scripts" "$tree/bin" "$tree/caller/scenes"
cp "$1" "$checkout/run"
printf 'BUILD_PACKAGES=(g++)\nTEST_PACKAGES=()\n' >"$checkout/scripts/packages"
printf '#!/bin/sh\necho "$@" >>"%s/packages.log"\n' "$tree" >"$checkout/scripts/ensure-packages"
# cmake notes each call; a build makes a window program that notes where it runs and what it was given.
cat >"$tree/bin/cmake" <<STUB
#!/usr/bin/env bash
printf '%s\n' "\$*" >>"$tree/cmake.log"
if [ "\$1" = --build ]; then
  mkdir -p "\$2"
  printf '#!/bin/sh\nprintf "%%s\\\\n" "\$PWD" "\$@" >screenshot.txt\n' >"\$2/penumbra"
  chmod +x "\$2/penumbra"
fi
STUB
chmod +x "$tree/bin/cmake" "$checkout/scripts/ensure-packages"

(cd "$tree/caller" && PATH="$tree/bin:$PATH" "../check out/run" "scenes/my box.obj" --up z) >"$tree/out" 2>&1 \
  || fail "./run failed: $(cat "$tree/out")"
[ "$(cat "$tree/packages.log")" = g++ ] || fail "the build packages were not checked: $(cat "$tree/packages.log")"
configure="$(sed -n 1p "$tree/cmake.log")"
build="$(sed -n 2p "$tree/cmake.log")"
[ "$(wc -l <"$tree/cmake.log")" -eq 2 ] || fail "cmake was called other than twice: $(cat "$tree/cmake.log")"
[[ "$configure" == "-S $checkout -B $checkout/build "* ]] || fail "configured elsewhere: $configure"
[[ "$configure" == *"-DCMAKE_BUILD_TYPE=Release"* && "$configure" == *"-DPENUMBRA_BENCH=ON"* ]] \
  || fail "not a Release build with the benchmarks: $configure"
[[ "$build" == "--build $checkout/build --parallel "* && "$build" != *--target* ]] \
  || fail "not a build of the default target: $build"
# The window program ran in the caller's folder, with the arguments untouched.
printf '%s\n' "$tree/caller" "scenes/my box.obj" --up z >"$tree/expected"
cmp -s "$tree/caller/screenshot.txt" "$tree/expected" \
  || fail "the window program did not run in the caller's folder with its arguments: $(cat "$tree/caller/screenshot.txt")"
[ ! -e "$checkout/screenshot.txt" ] || fail "the window program ran in the checkout"
grep -q "building every program" "$tree/out" || fail "the first build is not announced: $(cat "$tree/out")"

# Started through a symbolic link elsewhere, it still builds in the checkout.
ln -s "$checkout/run" "$tree/bin/run-penumbra"
rm "$tree/cmake.log" "$tree/caller/screenshot.txt"
(cd "$tree/caller" && PATH="$tree/bin:$PATH" run-penumbra) >"$tree/out" 2>&1 || fail "./run through a link failed: $(cat "$tree/out")"
[[ "$(sed -n 1p "$tree/cmake.log")" == "-S $checkout -B $checkout/build "* ]] \
  || fail "through a link, configured elsewhere: $(sed -n 1p "$tree/cmake.log")"
[ "$(cat "$tree/caller/screenshot.txt")" = "$tree/caller" ] || fail "through a link, ran elsewhere or with arguments"
echo "run_script_test: all cases passed"
