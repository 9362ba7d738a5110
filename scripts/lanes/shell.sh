#!/usr/bin/env bash
# The real application under Xvfb and a D-Bus session of its own, driven through
# WebKitWebDriver: page, command round trip, refusals, policy, navigation lock, file drop,
# exit status, and the typing figures (key to pixels, next to a bare page). Artefacts (screenshots,
# figures) go to build/shell-lane/out.
#
# The program driven is the release build's test-hook window (qiyan-redaction-test-hooks): the
# release configuration's core with only the shell's files compiled again, so the lane costs no
# build of its own. It is linked as build/shell-lane/qiyan-redaction, where the benchmarks of
# bench/shell look for it too.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
out=build/shell-lane/out
rm -rf "$out" && mkdir -p "$out"

[[ -f build/release/build.ninja ]] ||
  { echo "shell lane: build/release is missing (run the release build first)"; exit 1; }
cmake --build build/release -j "${QR_JOBS:-$(nproc)}" --target qiyan-redaction-test-hooks >/dev/null
ln -sfn ../release/qiyan-redaction-test-hooks build/shell-lane/qiyan-redaction
for tool in drag_source x_screenshot; do
  cc -O1 -o "build/shell-lane/$tool" "tests/shell/$tool.c" $(pkg-config --cflags --libs gtk+-3.0)
done
cc -O1 -o build/shell-lane/key_to_pixels tests/shell/key_to_pixels.c $(pkg-config --cflags --libs x11 xext xtst)
cc -O1 -o build/shell-lane/bare_page tests/shell/bare_page.c $(pkg-config --cflags --libs gtk+-3.0 webkit2gtk-4.1)

# The driver starts this wrapper, so the lane learns the application's pid and exit status.
wrapper=$root/build/shell-lane/app-wrapper.sh
cat >"$wrapper" <<WRAP
#!/usr/bin/env bash
echo \$\$ >"$root/$out/wrapper.pid"
"$root/build/shell-lane/qiyan-redaction" "\$@"
echo \$? >"$root/$out/app.status"
WRAP
chmod +x "$wrapper"

export HOME=$root/build/shell-lane/home XDG_RUNTIME_DIR=$root/build/shell-lane/runtime
rm -rf "$HOME" "$XDG_RUNTIME_DIR" && mkdir -p "$HOME" && mkdir -m 0700 -p "$XDG_RUNTIME_DIR"
export LIBGL_ALWAYS_SOFTWARE=1 WEBKIT_DISABLE_DMABUF_RENDERER=1 NO_AT_BRIDGE=1

port=$((4400 + RANDOM % 400))
timeout 480 dbus-run-session -- xvfb-run -a -s '-screen 0 1920x1080x24' bash -c "
  WebKitWebDriver --port=$port >'$out/driver.log' 2>&1 &
  driver=\$!
  sleep 1
  node tests/shell/app_lane.mjs $port '$wrapper' '$out' build/shell-lane/drag_source \
    build/shell-lane/x_screenshot build/shell-lane/key_to_pixels build/shell-lane/bare_page
  rc=\$?
  kill \$driver 2>/dev/null || true
  exit \$rc
" 2> >(grep -v -e 'dbus-daemon' -e 'SpiRegistry' >&2)
