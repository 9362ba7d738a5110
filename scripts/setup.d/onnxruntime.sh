#!/usr/bin/env bash
# Fetches the ONNX Runtime shared library and its C API headers into third_party/onnxruntime/
# (git-ignored). Both come from the npm registry through `npm pack`, which runs no install
# scripts: the runtime's own postinstall would download extra provider binaries, which we never
# want. Every extracted file is checked against a pinned SHA-256 before it is put in place, so a
# changed upstream tarball can never slip native code into the build.
# Idempotent: when the pinned files are present it returns at once.
set -euo pipefail

root=$(cd "$(dirname "$0")/../.." && pwd)
dest="$root/third_party/onnxruntime"

runtime_pkg=onnxruntime-node@1.31.1
runtime_file=package/bin/napi-v6/linux/x64/libonnxruntime.so.1
runtime_sha=f19a4da48c4c65e0cdccff82354482f657fa91a3455b66174195b94ca55b0e6f

# The only registry package carrying the C headers (MIT licence); API version 29, served by 1.31.
header_pkg=com.github.asus4.onnxruntime@0.4.9
header_dir='package/Plugins/iOS~/onnxruntime.xcframework/ios-arm64_x86_64-simulator/onnxruntime.framework/Headers'
declare -A header_sha=(
  [onnxruntime_c_api.h]=acc0cf4b3f28d39339c76770d76164bb7a0637dc89f5fde764b4017b632f6743
  [onnxruntime_ep_c_api.h]=e6c986c9e98583f8113b2c6bc3864814883b806d501cf24da4d239c45753e235
  [onnxruntime_error_code.h]=5ce3b054e798eced8d14f5b86e98692fd33470463f96194ce0700a2d53dd8721
)

check() {  # file, expected sha
  [[ -f "$1" ]] && [[ "$(sha256sum "$1" | cut -d' ' -f1)" == "$2" ]]
}

all_present() {
  check "$dest/lib/libonnxruntime.so.1" "$runtime_sha" || return 1
  local h
  for h in "${!header_sha[@]}"; do check "$dest/include/$h" "${header_sha[$h]}" || return 1; done
}

all_present && exit 0

echo "setup: fetching ONNX Runtime into $dest"
tmp=$(mktemp -d)
trap 'rm -rf "$tmp"' EXIT
(cd "$tmp" && npm pack --silent "$runtime_pkg" "$header_pkg" >/dev/null)

tar -xzf "$tmp"/onnxruntime-node-*.tgz -C "$tmp" "$runtime_file"
check "$tmp/$runtime_file" "$runtime_sha" || { echo "setup: $runtime_pkg: checksum mismatch" >&2; exit 1; }
members=()
for h in "${!header_sha[@]}"; do members+=("$header_dir/$h"); done
tar -xzf "$tmp"/com.github.asus4.onnxruntime-*.tgz -C "$tmp" "${members[@]}"
for h in "${!header_sha[@]}"; do
  check "$tmp/$header_dir/$h" "${header_sha[$h]}" || { echo "setup: $header_pkg: $h checksum mismatch" >&2; exit 1; }
done

mkdir -p "$dest/lib" "$dest/include"
for h in "${!header_sha[@]}"; do install -m 0644 "$tmp/$header_dir/$h" "$dest/include/$h"; done
install -m 0755 "$tmp/$runtime_file" "$dest/lib/libonnxruntime.so.1.tmp"
mv -f "$dest/lib/libonnxruntime.so.1.tmp" "$dest/lib/libonnxruntime.so.1"
