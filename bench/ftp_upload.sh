#!/usr/bin/env bash
# STOR of one file to a local pyftpdlib server, with our FTP client (a small driver process)
# and with `curl -T`, against the same server, in paired interleaved rounds; each side is timed
# as a whole process and the time ratio is ours / curl.
# Usage: bench/ftp_upload.sh [MEGABYTES] [ROUNDS]   (default 1024 5)
#   BENCH_BUILD  build folder (default bench/build-release, a Release build of its own)
set -euo pipefail
top=$(cd "$(dirname "$0")/.." && pwd)
megabytes=${1:-1024}
rounds=${2:-5}
build=${BENCH_BUILD:-$top/bench/build-release}
source "$top/bench/paired_rounds.sh"

cmake -S "$top" -B "$build" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$build" -j"${BENCH_JOBS:-3}" --target ftp_upload_driver >/dev/null
driver="$build/bench/ftp_upload_driver"

work="$(mktemp -d)"
server_pid=""
cleanup() {
  [ -n "$server_pid" ] && kill "$server_pid" 2>/dev/null || true
  rm -rf "$work"
}
trap cleanup EXIT
mkdir "$work/root"
head -c "$((megabytes * 1024 * 1024))" /dev/urandom > "$work/data.bin"

/usr/bin/python3 -u "$top/tests/servers/ftp_server.py" --root "$work/root" > "$work/server.out" 2>/dev/null &
server_pid=$!
for _ in $(seq 50); do grep -q '^PORT ' "$work/server.out" 2>/dev/null && break; sleep 0.1; done
port="$(sed -n 's/^PORT //p' "$work/server.out")"

clear_ours() { rm -f "$work/root/ours.bin"; }
clear_curl() { rm -f "$work/root/curl.bin"; }
paired_rounds "STOR of $megabytes MiB" "$rounds" clear_ours "'$driver' 127.0.0.1 $port user secret '$work/data.bin' /ours.bin" \
  clear_curl "curl -s -o /dev/null -T '$work/data.bin' 'ftp://user:secret@127.0.0.1:$port/curl.bin'"
