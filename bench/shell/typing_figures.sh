#!/usr/bin/env bash
# Runs typing_figures.mjs against the test-hook build of the shell lane (build/shell-lane, built by
# scripts/lanes/shell.sh, or the binary given as QR_APP) under Xvfb and a D-Bus session of its own.
# Usage: typing_figures.sh [runs]
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
out=$root/build/bench-shell/typing
mkdir -p "$out"
cc -O1 -o "$out/key_to_pixels" tests/shell/key_to_pixels.c $(pkg-config --cflags --libs x11 xext xtst)
cc -O1 -o "$out/bare_page" tests/shell/bare_page.c $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)
export HOME=$root/build/bench-shell/home XDG_RUNTIME_DIR=$root/build/bench-shell/runtime
rm -rf "$HOME" "$XDG_RUNTIME_DIR" && mkdir -p "$HOME" && mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
export LIBGL_ALWAYS_SOFTWARE=1 WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1
uptime
timeout 1800 dbus-run-session -- xvfb-run -a -s '-screen 0 1920x1080x24' \
  node bench/shell/typing_figures.mjs "${QR_APP:-$root/build/shell-lane/qiyan-redaction}" \
  "$out/key_to_pixels" "$out/bare_page" "$out" "${1:-3}" \
  2> >(grep -v -e 'dbus-daemon' -e 'SpiRegistry' >&2)
uptime
