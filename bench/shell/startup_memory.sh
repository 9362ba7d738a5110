#!/usr/bin/env bash
# Runs startup_memory.mjs against the test-hook build of the shell lane (build/shell-lane, built by
# scripts/lanes/shell.sh) under Xvfb and a D-Bus session of its own. Usage: startup_memory.sh [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
export HOME=$root/build/bench-shell/home XDG_RUNTIME_DIR=$root/build/bench-shell/runtime
rm -rf "$HOME" "$XDG_RUNTIME_DIR" && mkdir -p "$HOME" && mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
export LIBGL_ALWAYS_SOFTWARE=1 WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1
timeout 600 dbus-run-session -- xvfb-run -a -s '-screen 0 1920x1080x24' \
  node bench/shell/startup_memory.mjs "$root/build/shell-lane/qiyan-redaction" "${1:-5}" \
  2> >(grep -v -e 'dbus-daemon' -e 'SpiRegistry' >&2)
