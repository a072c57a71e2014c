#!/usr/bin/env bash
# Strong scaling of the headless renderer on one machine: the same image on K processes of T threads
# each with K * T fixed, against one process with all K * T threads, for both ways of sharing the tiles
# (PENUMBRA_TILE_SHARE: the static interleave, or rank 0 handing them out as ranks ask). Prints the best
# of a few runs (PENUMBRA_BENCH_RUNS, default 3) for each split, its CPU time, and both over the
# threads-alone run.
#
#   bench/mpi_scaling.sh [BUILD_FOLDER] [CORES] [-- renderer options]
#
# BUILD_FOLDER defaults to build/, CORES to every core of the machine; the default image is a close view
# of a pyramid at 4096 x 3072 image pixels (49152 tiles), about 35 s on one thread. The first row after
# the threads-alone run is the cost of starting the processes alone (mpirun of --help).
set -euo pipefail
cd "$(dirname "$0")/.."

build="${1:-build}"
cores="${2:-$(nproc)}"
shift $(( $# < 2 ? $# : 2 ))
[ "${1:-}" = "--" ] && shift
image=("$@")
[ ${#image[@]} -eq 0 ] && image=(--size 4096x3072 --divisor 1 --eye -0.5,-1.5,0.8 --target 0,0,0.5)
runs="${PENUMBRA_BENCH_RUNS:-3}"

render="$build/penumbra-render"
[ -x "$render" ] || { echo "mpi_scaling: no $render (build first)" >&2; exit 1; }
command -v mpirun >/dev/null || { echo "mpi_scaling: mpirun not found (apt-get install openmpi-bin)" >&2; exit 1; }
# Containers and CI often run as root, which mpirun refuses unless told twice.
export OMPI_ALLOW_RUN_AS_ROOT=1 OMPI_ALLOW_RUN_AS_ROOT_CONFIRM=1

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The best wall time of the command run $runs times, and the CPU time (user and system, of the command
# and every process it waited for) of that run, in seconds: "WALL CPU". The CPU time shows the work the
# MPI path adds even when other programs share the machine.
best() {
  local bestWall="" bestCpu=""
  for _ in $(seq "$runs"); do
    local times
    times=$( { TIMEFORMAT='%R %U %S'; time "$@" >/dev/null 2>&1; } 2>&1 )
    read -r wall user sys <<<"$times"
    if [ -z "$bestWall" ] || awk -v a="$wall" -v b="$bestWall" 'BEGIN { exit !(a < b) }'; then
      bestWall=$wall
      bestCpu=$(awk -v u="$user" -v s="$sys" 'BEGIN { print u + s }')
    fi
  done
  echo "$bestWall $bestCpu"
}

percent() { awk -v a="$1" -v t="$2" 'BEGIN { printf "%+.1f%%", (t / a - 1) * 100 }'; }

echo "image: ${image[*]}; $cores cores; best of $runs runs"
read -r alone aloneCpu <<<"$(best "$render" -o "$work/alone.ppm" --threads "$cores" "${image[@]}")"
printf '%-10s %-8s %-11s %-8s %-8s %-9s %s\n' processes threads share wall cpu "wall +" "cpu +"
printf '%-10s %-8s %-11s %-8s %-8s %-9s %s\n' "1 (no MPI)" "$cores" "-" "$alone" "$aloneCpu" "-" "-"
for ranks in 1 "$cores"; do
  read -r t c <<<"$(best mpirun --oversubscribe --bind-to none -n "$ranks" "$render" --help)"
  printf '%-10s %-8s %-11s %-8s %-8s %s\n' "$ranks" "start-up" "-" "$t" "$c" "(mpirun of --help)"
done
for ranks in $(seq 2 "$cores"); do
  [ $((cores % ranks)) -eq 0 ] || continue
  threads=$((cores / ranks))
  for share in interleave handout; do
    export PENUMBRA_TILE_SHARE=$share
    # Unbound: by default mpirun pins each process to one core, which would idle its other threads.
    read -r t c <<<"$(best mpirun --oversubscribe --bind-to none -x PENUMBRA_TILE_SHARE -n "$ranks" \
      "$render" -o "$work/mpi.ppm" --threads "$threads" "${image[@]}")"
    cmp -s "$work/alone.ppm" "$work/mpi.ppm" || { echo "mpi_scaling: $ranks x $threads wrote other bytes" >&2; exit 1; }
    printf '%-10s %-8s %-11s %-8s %-8s %-9s %s\n' "$ranks" "$threads" "$share" "$t" "$c" "$(percent "$alone" "$t")" \
      "$(percent "$aloneCpu" "$c")"
  done
done
