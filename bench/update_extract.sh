#!/usr/bin/env bash
# The real Update as a user starts it (Xvfb, openbox, "Mise à jour" clicked, the last box
# answered with Return) installing an archive of a tree of many files, beside bsdtar extracting
# the same archive, in interleaved rounds, both pinned to the same CPUs: wall time of the whole
# road (Update also downloads and tests the archive), each side's peak memory (GNU time's maximum
# RSS) and per entry: the peak above that of the same side on a one-entry archive, over the
# entries; and the growth from one tree to the other over the entries added, which leaves out
# the fixed buffers a large archive takes once (Update's HTTP slices, up to a few MB from a
# local server, and the 1 MiB read block of a large entry). The trees are those of zip_extract.sh (same seeds), each archived with zip -r and the
# program added, as a published update holds it.
# Runs as root: the update host www.example.com is 127.0.0.1 only inside a private network and
# mount namespace (unshare), where python's http.server serves the version page and the archive.
# Update runs as a non-root user, who can see only its own processes (it SIGKILLs every
# PalvrenFtp it sees); the PalvrenFtp it starts again at the end is stopped by its id.
# Usage: bench/update_extract.sh [build folder, a Release build made there when missing]
#   PALVREN_BENCH_USER     the non-root user (default palvrenbench, made when missing)
#   PALVREN_BENCH_DISPLAY  X display number (default 63)
#   PALVREN_BENCH_ROUNDS   rounds (default 3)
#   PALVREN_BENCH_CPUS     taskset CPU list of both sides (default the last 4 CPUs)
#   PALVREN_BENCH_FILES, PALVREN_BENCH_SMALL_FILES  as in zip_extract.sh
set -euo pipefail
cd "$(dirname "$0")/.."
here="$(pwd)"
display="${PALVREN_BENCH_DISPLAY:-63}"
user="${PALVREN_BENCH_USER:-palvrenbench}"
cpus="${PALVREN_BENCH_CPUS:-$(($(nproc) > 4 ? $(nproc) - 4 : 0))-$(($(nproc) - 1))}"

if [ "${1:-}" = --inside ]; then
  # In the namespaces: the server, the display, then the rounds over "side:archive" arguments.
  shift
  work="$1" bin="$2"
  shift 2
  ip link set lo up
  echo "127.0.0.1 www.example.com localhost" >"$work/hosts"
  mount --bind "$work/hosts" /etc/hosts
  /usr/bin/python3 -m http.server 80 --bind 127.0.0.1 --directory "$work/www" >/dev/null 2>&1 &
  server=$!
  Xvfb ":$display" -nolisten tcp -screen 0 1280x1024x24 >/dev/null 2>&1 &
  xvfb=$!
  sleep 1
  DISPLAY=":$display" openbox >/dev/null 2>&1 &
  wm=$!
  trap 'kill $wm $xvfb $server 2>/dev/null' EXIT
  sleep 1
  export DISPLAY=":$display"
  prog="$work/prog"
  as_user=(setpriv --reuid="$user" --regid="$user" --init-groups)
  for arg in "$@"; do
    side="${arg%%:*}" archive="${arg#*:}"
    rm -rf "$prog" "$work/rss"
    mkdir -p "$prog"
    touch "$work/rss"
    start=$(date +%s.%N)
    if [ "$side" = bsdtar ]; then
      chown "$user" "$prog" "$work/rss"
      "${as_user[@]}" /usr/bin/time -f %M -o "$work/rss" taskset -c "$cpus" bsdtar -xf "$archive" -C "$prog"
    else
      cp "$bin/Update" "$bin/PalvrenFtp" "$prog/"
      touch -d 2020-01-01 "$prog/PalvrenFtp"  # older than the version page's date
      chown -R "$user" "$prog" "$work/rss"
      cp "$archive" "$work/www/rv/PalvrenFtp.zip"
      (cd "$prog" && "${as_user[@]}" env -i HOME="$work/rt" XDG_RUNTIME_DIR="$work/rt" DISPLAY=":$display" \
         PATH=/usr/bin:/bin /usr/bin/time -f %M -o "$work/rss" taskset -c "$cpus" ./Update) &
      road=$!
      window=""
      for _ in $(seq 100); do
        window=$(xdotool search --name "jour PalvrenFtp$" 2>/dev/null | head -1) && [ -n "$window" ] && break
        sleep 0.1
      done
      sleep 0.3
      xdotool mousemove --window "$window" 80 131 click 1  # "Mise à jour"
      # Once the backup program runs again, the last box is up and holds the keyboard.
      while kill -0 "$road" 2>/dev/null; do
        if pgrep -u "$user" -x PalvrenFtp >/dev/null; then sleep 0.3; xdotool key Return 2>/dev/null || true; fi
        sleep 0.2
      done
      wait "$road" || true
      for pid in $(pgrep -u "$user" -x PalvrenFtp); do kill -KILL "$pid"; done
    fi
    echo "$side $(basename "$archive") $(($(cat "$work/rss") * 1024)) $(echo "$(date +%s.%N) - $start" | bc) $(find "$prog" -type f | wc -l)"
  done
  exit 0
fi

[ "$(id -u)" -eq 0 ] || { echo "run as root (namespaces, a bind mount of /etc/hosts, port 80)"; exit 1; }
id "$user" >/dev/null 2>&1 || useradd -M -s /usr/sbin/nologin "$user"
build="${1:-build-bench}"
[ -f "$build/CMakeCache.txt" ] || cmake -S . -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j3 --target Update PalvrenFtp >/dev/null
bin="$(realpath "$build/bin")"
rounds="${PALVREN_BENCH_ROUNDS:-3}"
work="$(mktemp -d /dev/shm/palvren-update.XXXXXX)"
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
mkdir -p "$work/www/palvrenftp" "$work/www/rv" "$work/rt"
chown "$user" "$work/rt"
chmod 700 "$work/rt"
printf '01/01/2030\r\n' >"$work/www/palvrenftp/update.html"
mkdir "$work/exe" && cp "$bin/PalvrenFtp" "$work/exe/"
(cd "$work/exe" && zip -q ../one.zip PalvrenFtp)
archived() {  # name, then make_tree.py arguments
  local name="$1"; shift
  python3 bench/make_tree.py "$work/src" "$@"
  (cd "$work/src" && zip -q -r "../$name.zip" .)
  (cd "$work/exe" && zip -q -g "../$name.zip" PalvrenFtp)
  rm -rf "$work/src"
}
archived mixed "${PALVREN_BENCH_FILES:-20000}" 600 --seed 1
archived small "${PALVREN_BENCH_SMALL_FILES:-80000}" --seed 2 --small
chmod 644 "$work"/*.zip
runs=()
for r in $(seq "$rounds"); do
  for a in one mixed small; do
    if [ $((r % 2)) = 1 ]; then runs+=("update:$work/$a.zip" "bsdtar:$work/$a.zip"); else runs+=("bsdtar:$work/$a.zip" "update:$work/$a.zip"); fi
  done
done
echo "$(nproc) cores, both sides on CPUs $cpus; load at start: $(cat /proc/loadavg)"
PALVREN_BENCH_USER="$user" PALVREN_BENCH_DISPLAY="$display" PALVREN_BENCH_CPUS="$cpus" \
  unshare --net --mount "$here/bench/update_extract.sh" --inside "$work" "$bin" "${runs[@]}" 2>/dev/null >"$work/runs.txt"
echo "load at end: $(cat /proc/loadavg)"
python3 - "$work/runs.txt" "$work" <<'EOF'
import statistics, sys, zipfile
runs = {}
for line in open(sys.argv[1]):
    side, archive, rss, wall, files = line.split()
    runs.setdefault((side, archive), []).append((int(rss), float(wall)))
entries = {a: len(zipfile.ZipFile(f"{sys.argv[2]}/{a}").infolist()) for a in ("mixed.zip", "small.zip")}
per = {}
for side in ("update", "bsdtar"):
    base = statistics.median(r for r, _ in runs[(side, "one.zip")])
    for a, n in entries.items():
        peaks = [r for r, _ in runs[(side, a)]]
        walls = " ".join(f"{w:.2f}" for _, w in runs[(side, a)])
        per[(side, a)] = (statistics.median(peaks) - base) / n
        print(f"{side} {a} ({n} entries): wall {walls} s; peak " + " ".join(f"{p / 1e6:.1f}" for p in peaks) +
              f" MB, with one entry {base / 1e6:.1f} MB: {per[(side, a)]:.0f} B per entry")
for a in entries:
    print(f"{a}: memory per entry update / bsdtar {per[('update', a)] / per[('bsdtar', a)]:.2f}x")
growth = {}
for side in ("update", "bsdtar"):
    peak = {a: statistics.median(r for r, _ in runs[(side, a)]) for a in entries}
    growth[side] = (peak["small.zip"] - peak["mixed.zip"]) / (entries["small.zip"] - entries["mixed.zip"])
    print(f"{side}: from the mixed to the small tree {growth[side]:.0f} B per entry added")
print(f"growth per entry update / bsdtar {growth['update'] / growth['bsdtar']:.2f}x")
EOF
