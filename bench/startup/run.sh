#!/usr/bin/env bash
# Start-up benchmark, each figure as a ratio to a bare Qt Widgets window's first frame, measured
# alternately in the same run on the same X server:
#  - process start to the first painted frame (the login screen's loading indicator), and the
#    resident memory (VmRSS) at that moment;
#  - process start to the login form ready for typing (settings and remembered credentials read,
#    fields drawn): what the operator waits for.
#   bench/startup/run.sh [runs=15] [build folder=build]
# Uses $DISPLAY when set, else starts a private Xvfb. Goals: time <= 1.5x, memory <= 1.3x.
# Run it inside a D-Bus session (as a desktop has; e.g. tools/with-keyring bench/startup/run.sh):
# without one, the keyring client launches a bus of its own on the first credential read.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
runs=${1:-15}
build=$(cd "${2:-$root/build}" && pwd)
host="$build/brakon_corte_zerna"
bare="$build/bench/startup/bare_qt_window"
for p in "$host" "$bare"; do
  [ -x "$p" ] || { echo "missing $p: build the targets brakon_corte_zerna and bare_qt_window" >&2; exit 1; }
done

tmp=$(mktemp -d /tmp/zerna-startup.XXXXXX)
xvfb_pid=""
cleanup() {
  [ -n "$xvfb_pid" ] && kill "$xvfb_pid" 2>/dev/null || true
  rm -rf "$tmp"
}
trap cleanup EXIT

if [ -z "${DISPLAY:-}" ]; then
  Xvfb -displayfd 3 -screen 0 1920x1080x24 -nolisten tcp 3>"$tmp/display" 2>/dev/null &
  xvfb_pid=$!
  for _ in $(seq 1 100); do [ -s "$tmp/display" ] && break; sleep 0.1; done
  export DISPLAY=":$(tr -d '\n' < "$tmp/display")"
fi
export QT_QPA_PLATFORM=xcb
# A private settings folder, so the login screen starts from the defaults every time.
export XDG_CONFIG_HOME="$tmp/config" XDG_CACHE_HOME="$tmp/cache"

# One run of "$1" with the report asked by "$2" (FIRST_FRAME or LOGIN_READY): prints
# "<ms from launch to the report> <VmRSS kB>".
measure() {
  local start out epoch rss word
  word=$(tr 'A-Z' 'a-z' <<<"$2")
  start=$(date +%s%N)
  out=$(env "ZERNA_REPORT_$2=1" "$1" 2>/dev/null | grep "^$word ")
  epoch=$(sed -n 's/.* epoch_ns=\([0-9]*\).*/\1/p' <<<"$out")
  rss=$(sed -n 's/.* vmrss_kb=\([0-9]*\).*/\1/p' <<<"$out")
  [ -n "$epoch" ] && [ -n "$rss" ] || { echo "no $word report from $1" >&2; exit 1; }
  awk -v a="$start" -v b="$epoch" -v r="$rss" 'BEGIN { printf "%.1f %d\n", (b - a) / 1e6, r }'
}

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# One warm-up run of each, so all start with the same files in the page cache.
measure "$bare" FIRST_FRAME >/dev/null
measure "$host" FIRST_FRAME >/dev/null
measure "$host" LOGIN_READY >/dev/null
for _ in $(seq 1 "$runs"); do
  measure "$bare" FIRST_FRAME >>"$tmp/bare"
  measure "$host" FIRST_FRAME >>"$tmp/host"
  measure "$host" LOGIN_READY >>"$tmp/ready"
done

bare_ms=$(cut -d' ' -f1 "$tmp/bare" | median)
host_ms=$(cut -d' ' -f1 "$tmp/host" | median)
ready_ms=$(cut -d' ' -f1 "$tmp/ready" | median)
bare_kb=$(cut -d' ' -f2 "$tmp/bare" | median)
host_kb=$(cut -d' ' -f2 "$tmp/host" | median)
ready_kb=$(cut -d' ' -f2 "$tmp/ready" | median)
awk -v n="$runs" -v bm="$bare_ms" -v hm="$host_ms" -v rm="$ready_ms" -v bk="$bare_kb" -v hk="$host_kb" -v rk="$ready_kb" 'BEGIN {
  printf "runs: %d each (medians; floor: the bare window'"'"'s first frame)\n", n
  printf "first frame         bare %7.1f ms   zerna %7.1f ms   ratio %.2f (goal <= 1.5)\n", bm, hm, hm / bm
  printf "login form ready    bare %7.1f ms   zerna %7.1f ms   ratio %.2f (goal <= 1.5)\n", bm, rm, rm / bm
  printf "VmRSS first frame   bare %7d kB   zerna %7d kB   ratio %.2f (goal <= 1.3)\n", bk, hk, hk / bk
  printf "VmRSS form ready    bare %7d kB   zerna %7d kB   ratio %.2f\n", bk, rk, rk / bk
}'
