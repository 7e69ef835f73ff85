#!/usr/bin/env bash
# Files deleted by another program while the backup run saves: the run's time with 0, 5 and
# 200 of its 200 small files deleted about 1 s after the run started, beside the undisturbed
# run, and how many times each run wrote the archive (the temporary copies its save made,
# counted with strace). Tree: three 101 MB files of text and 200 small files of 1 to 20 KB of noise.
# Each run is a first run (no archive yet), through the driver of backup_run_driver.sh.
#
# Usage: bench/vanishing_files.sh [ROUNDS]   (default 3)
#   BENCH_BUILD   build folder (default bench/build-release, a Release build of its own)
#   BENCH_WORK    work folder; the tree is kept there between calls (default /tmp/palvren-bench)
#   BENCH_CPUS    taskset CPU list (default the last 4 CPUs)
#   BENCH_LIMIT   seconds after which a run is stopped and reported as such (default 600)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
rounds=${1:-3}
build=${BENCH_BUILD:-$top/bench/build-release}
work=${BENCH_WORK:-/tmp/palvren-bench}
cpus=${BENCH_CPUS:-$(($(nproc) > 4 ? $(nproc) - 4 : 0))-$(($(nproc) - 1))}
limit=${BENCH_LIMIT:-600}
source "$top/bench/paired_rounds.sh"
release_target "$build" backup_run_driver
driver="$build/bench/backup_run_driver"

tree="$work/vanishing-tree"
small="$tree/petits"
make_small() {  # the 200 small files, made again after each run that deleted them
  /usr/bin/python3 - "$small" <<'PY'
import os, random, sys
folder = sys.argv[1]
os.makedirs(folder, exist_ok=True)
rng = random.Random(48)
for i in range(200):
    path = os.path.join(folder, "petit%03d.txt" % i)
    if not os.path.exists(path):
        with open(path, "wb") as f:
            f.write(rng.randbytes(rng.randint(1024, 20 * 1024)))
PY
}
if [ ! -f "$tree/gros3.bin" ]; then
  mkdir -p "$tree"
  # Text that deflate works on (about 3 to 1), as documents and logs are, not noise it stores.
  /usr/bin/python3 -c '
import random, sys
rng = random.Random(101)
words = ["sauvegarde", "archive", "journal", "dossier", "fichier", "serveur", "transfert", "compte",
         "rapport", "ligne", "donnees", "client", "facture", "montant", "date", "reference"]
block = " ".join(rng.choice(words) + str(rng.randint(0, 999)) for _ in range(800000)).encode()[: 4 << 20]
for i in (1, 2, 3):
    with open(sys.argv[1] + "/gros%d.bin" % i, "wb") as f:
        for k in range(101 // 4 + 1):
            start = rng.randint(0, len(block) // 2)
            f.write(block[start:] + block[:start] if k < 101 // 4 else block[: (101 % 4) << 20])
' "$tree"
fi
make_small
prog="$work/programme-vanishing"
mkdir -p "$prog"
echo "tree: $(find "$tree" -type f | wc -l) files, $(du -sm "$tree" | cut -f1) MB; $(nproc) cores, driver on CPUs $cpus; load $(uptime | sed 's/.*load average: *//')"

# One first run with `deleted` small files removed by rm 1 s after the start; prints
# "seconds writes losses" (seconds "stopped" when the limit was reached).
one_run() {
  local deleted=$1 trace out pid seconds writes losses
  rm -f "$prog/palvrenftp.zip" "$prog"/palvrenftp.zip.* "$prog"/*.log
  make_small
  cat "$tree"/*.bin "$small"/* >/dev/null  # a warm cache
  trace=$(mktemp)
  out=$(mktemp)
  timeout "$limit" strace -f -qq --seccomp-bpf -e trace=openat -o "$trace" \
    taskset -c "$cpus" "$driver" "$prog" "$tree" >"$out" 2>/dev/null &
  pid=$!
  if [ "$deleted" -gt 0 ]; then
    sleep 1
    (cd "$small" && ls | head -n "$deleted" | xargs rm -f)
  fi
  wait "$pid" || true
  seconds=$(awk '{ print $1 }' "$out")
  [ -n "$seconds" ] || seconds=stopped
  writes=$(grep -c 'palvrenftp\.zip\.[A-Za-z0-9]\{6\}".*O_CREAT' "$trace" || true)
  losses=$(awk '{ print $3 }' "$out")
  echo "$seconds ${writes:-0} ${losses:-?}"
  rm -f "$trace" "$out"
}

for deleted in 0 5 200; do
  for ((r = 1; r <= rounds; ++r)); do
    read -r seconds writes losses < <(one_run "$deleted")
    echo "deleted $deleted, round $r: $seconds s, archive written $writes times, $losses files logged"
  done
done
