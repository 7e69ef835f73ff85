#!/usr/bin/env bash
# Where a first run's time goes between threads: the backup_run_driver (Release) over a tree, on
# the CPUs given, sampled by perf (task-clock, every 0.1 ms of CPU). Prints the wall time, the
# CPU of the main thread (the walk, the archive writer's per-entry work and libzip: what does
# not spread over the CPUs) and of the other threads (the compressor's pool, the write thread),
# and the serial bound wall >= main-thread CPU. Rounds alternate between the two drivers when
# BENCH_OTHER names another build's driver (e.g. the main branch's), both pinned to the same CPUs.
#
# Usage: bench/backup_threads.sh [FILES] [MEGABYTES|small] [ROUNDS]   (default 80000 small 3)
#   BENCH_BUILD  build folder (default bench/build-release)
#   BENCH_OTHER  a second backup_run_driver to set beside it
#   BENCH_WORK   work folder keeping the trees (default /tmp/palvren-bench)
#   BENCH_CPUS   taskset CPU list (default all)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
files=${1:-80000}
size=${2:-small}
rounds=${3:-3}
build=${BENCH_BUILD:-$top/bench/build-release}
work=${BENCH_WORK:-/tmp/palvren-bench}
cpus=${BENCH_CPUS:-0-$(($(nproc) - 1))}
source "$top/bench/paired_rounds.sh"  # release_target
release_target "$build" backup_run_driver
drivers=("$build/bench/backup_run_driver")
[ -n "${BENCH_OTHER:-}" ] && drivers+=("$BENCH_OTHER")

tree_args=()
if [ "$size" = small ]; then tree="$work/tree-$files-small"; tree_args=(0 --small); else tree="$work/tree-$files-$size"; tree_args=("$size"); fi
if [ ! -d "$tree" ]; then
  mkdir -p "$work"
  /usr/bin/python3 "$top/bench/make_tree.py" "$tree.part" "$files" "${tree_args[@]}"
  mv "$tree.part" "$tree"
fi
find "$tree" -type f -exec cat {} + >/dev/null
prog=$(mktemp -d)
data=$(mktemp)
trap 'rm -rf "$prog" "$data"' EXIT
echo "tree: $files files ($size); CPUs $cpus of $(nproc); load $(uptime | sed 's/.*load average: *//')"
for ((r = 1; r <= rounds; r++)); do
  for ((d = 0; d < ${#drivers[@]}; d++)); do
    k=$(((d + r) % ${#drivers[@]}))
    rm -f "$prog"/*.zip "$prog"/*.log
    start=$(date +%s%N)
    perf record -q -e task-clock -c 100000 -o "$data" taskset -c "$cpus" "${drivers[$k]}" "$prog" "$tree" >/dev/null 2>&1
    wall=$(awk -v a="$start" -v b="$(date +%s%N)" 'BEGIN { printf "%.2f", (b - a) / 1e9 }')
    perf script -i "$data" -F pid,tid 2>/dev/null | tr '/' ' ' | awk -v wall="$wall" -v who="${drivers[$k]}" -v load="$(cut -d' ' -f1 /proc/loadavg)" '
      { n[$2]++; if ($1 == $2) main = $2 }
      END { for (t in n) if (t != main) other += n[t]
            printf "  %s: wall %.2f s, main thread %.2f s CPU, other threads %.2f s CPU; load %s\n",
                   who, wall, n[main] / 1e4, other / 1e4, load }'
  done
done
