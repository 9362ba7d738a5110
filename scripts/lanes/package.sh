#!/usr/bin/env bash
# The Debian package of the release build, made by scripts/package: it builds, carries the program,
# its runtime, entry and icons, declares its dependencies, and installs into a scratch root (dpkg
# --root, no system change).
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
fail() { echo "FAIL: $*" >&2; exit 1; }
[[ -f build/release/build.ninja ]] ||
  { echo "package lane: build/release is missing (run the release build first)"; exit 1; }
# Every file the install rules copy out of the build folder is taken away first, so the script has
# to build each of them again, as on a fresh clone: one it leaves out fails here, at the cost of a
# few links rather than a second build.
binary_dir=$(sed -n 's/^CMAKE_CACHEFILE_DIR:INTERNAL=//p' build/release/CMakeCache.txt)
built=$(grep -rhoE --include=cmake_install.cmake '"/[^"$]+"' build/release | tr -d '"' |
  awk -v dir="$binary_dir/" 'index($0, dir) == 1' | sort -u)
grep -qx "$binary_dir/libexec/orvane-redaction/install-update" <<<"$built" ||
  fail "the install rules' build outputs were not found: $built"
xargs rm -f <<<"$built"
rm -f build/release/orvane-redaction_*.deb
timeout 600 bash scripts/package
cd build/release
deb=$(ls orvane-redaction_*.deb)
[[ $(dpkg-deb --showformat='${Package} ${Version}' --show "$deb") == "orvane-redaction 0.3.0" ]] ||
  fail "package name or version"
depends=$(dpkg-deb --showformat='${Depends}' --show "$deb")
for dep in libwebkit2gtk-4.1-0 libgtk-3-0 libkeybinder-3.0-0 libmimalloc2.0 poppler-utils; do
  [[ $depends == *"$dep"* ]] || fail "Depends lacks $dep: $depends"
done
contents=$(dpkg-deb --contents "$deb")
for path in ./usr/bin/qiyan-redaction ./usr/lib/orvane-redaction/libonnxruntime.so.1 \
  ./usr/libexec/orvane-redaction/install-update \
  ./usr/lib/orvane-redaction/web-process/libqiyan-web-process.so \
  ./usr/share/applications/com.orvane.redaction.desktop \
  ./usr/share/icons/hicolor/256x256/apps/com.orvane.redaction.png; do
  grep -q " $path\$" <<<"$contents" || fail "missing $path"
done
# WebKit loads every library in the extension folder into the process that runs the page: the
# folder is root's and written by no one else.
folder_line=$(grep " ./usr/lib/orvane-redaction/web-process/\$" <<<"$contents")
[[ $folder_line == drwxr-xr-x\ root/root* ]] || fail "extension folder owner or mode: $folder_line"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
dpkg-deb --extract "$deb" "$scratch"
# The packaged program finds its bundled runtime through its own rpath. (ldd's output is read
# whole before it is searched: `ldd | grep -q` under pipefail fails at random when grep stops
# reading at the first match and ldd dies of the closed pipe.)
program_libs=$(ldd "$scratch/usr/bin/qiyan-redaction")
grep -q "=> $scratch/usr/bin/../lib/orvane-redaction/libonnxruntime.so.1" <<<"$program_libs" ||
  fail "the program does not find the bundled runtime"
# The window that lets a WebDriver session drive it is built from the same configuration for the
# real-application lane; the packaged program must be the one without that door.
! grep -q "automation-started" "$scratch/usr/bin/qiyan-redaction" ||
  fail "the packaged program carries the WebDriver test hooks"
# The root-run update install step: root's, executable by all, written by no one else; every library
# found without the build tree and without the inference runtime; run by an ordinary user it
# refuses with its one line and installs nothing.
step_line=$(grep " ./usr/libexec/orvane-redaction/install-update\$" <<<"$contents")
[[ $step_line == -rwxr-xr-x\ root/root* ]] || fail "install step owner or mode: $step_line"
step=$scratch/usr/libexec/orvane-redaction/install-update
step_libs=$(ldd "$step")
! grep -q 'not found' <<<"$step_libs" || fail "the install step misses libraries"
! grep -q libonnxruntime <<<"$step_libs" || fail "the install step links the inference runtime"
# Run as root (as CI runs), the step is run as nobody, so the refusal is checked everywhere.
as_ordinary_user=()
if [[ $(id -u) == 0 ]]; then
  chmod 0755 "$scratch"
  as_ordinary_user=(setpriv --reuid=nobody --regid="$(id -g nobody)" --clear-groups --)
fi
set +e
said=$("${as_ordinary_user[@]}" "$step" --version 9.9.9 --signature x -- /dev/null 2>/dev/null)
status=$?
set -e
[[ $status == 1 ]] || fail "the install step exited $status as an ordinary user"
[[ $said == "安装步骤须经系统授权以管理员身份运行" ]] || fail "the install step said: $said"
echo "package ok: $deb"
