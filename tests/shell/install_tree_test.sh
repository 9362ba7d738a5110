#!/usr/bin/env bash
# Installs a built tree into a scratch prefix and checks what a desktop needs of it: the
# executable with its libraries and its web process extension, a valid desktop entry naming the
# window class, and the icon in three sizes.
# Usage: install_tree_test.sh <build dir>
set -euo pipefail
build=$1
prefix=$(mktemp -d)
trap 'rm -rf "$prefix"' EXIT
cmake --install "$build" --prefix "$prefix" >/dev/null

fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -x $prefix/bin/qiyan-redaction ]] || fail "no executable in bin/"
# Every library resolves without the build tree (ONNX Runtime from the private folder).
missing=$(ldd "$prefix/bin/qiyan-redaction" | grep 'not found' || true)
[[ -z $missing ]] || fail "unresolved libraries: $missing"
ort=$(ldd "$prefix/bin/qiyan-redaction" | awk '/libonnxruntime/ {print $3}')
[[ $(realpath "$ort") == "$prefix"/lib*/orvane-redaction/libonnxruntime.so.1 ]] ||
  fail "ONNX Runtime is taken from $ort, not from the installed tree"
# The web process extension, where the program looks for it (../<libdir>/orvane-redaction/
# web-process from bin/), loadable without the build tree.
ext=$(compgen -G "$prefix/lib*/orvane-redaction/web-process/libqiyan-web-process.so" || true)
[[ -n $ext ]] || fail "no web process extension in lib/orvane-redaction/web-process/"
missing=$(ldd "$ext" | grep 'not found' || true)
[[ -z $missing ]] || fail "unresolved libraries of the web process extension: $missing"
# The update install step, where the program looks for it (../libexec from bin/).
[[ -x $prefix/libexec/orvane-redaction/install-update ]] || fail "no update install step in libexec/"
entry=$prefix/share/applications/com.orvane.redaction.desktop
[[ -f $entry ]] || fail "no desktop entry"
desktop-file-validate "$entry" || fail "desktop-file-validate refused the entry"
grep -qx 'StartupWMClass=orvane-redaction' "$entry" || fail "StartupWMClass is not the window class"
grep -qx 'Icon=com.orvane.redaction' "$entry" || fail "the entry names another icon"
for size in 32 128 256; do
  icon=$prefix/share/icons/hicolor/${size}x${size}/apps/com.orvane.redaction.png
  [[ -f $icon ]] || fail "no ${size}px icon"
  # PNG header: width and height, big-endian, at bytes 16..23.
  read -r w h < <(od -An -tu1 -j16 -N8 "$icon" |
    awk '{print $1*16777216+$2*65536+$3*256+$4, $5*16777216+$6*65536+$7*256+$8}')
  [[ $w == "$size" && $h == "$size" ]] || fail "${size}px icon is ${w}x${h}"
done
echo "install tree ok"
