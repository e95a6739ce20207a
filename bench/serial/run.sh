#!/usr/bin/env bash
# Runs the serial benchmark beside the virtual null-modem.
# Usage: bench/serial/run.sh [build-dir] [runs]   (build-dir defaults to build/)
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
build=${1:-$root/build}
runs=${2:-300}
cmake --build "$build" --target bench_serial_send zerna_serial_shim >/dev/null
exec "$root/tests/support/serial/with-null-modem" "$build/tests/support/serial/libzerna_serial_shim.so" \
  "$build/bench/serial/bench_serial_send" "$runs"
