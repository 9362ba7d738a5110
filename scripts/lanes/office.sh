#!/usr/bin/env bash
# Real-office check: rewritten DOCX and XLSX files are converted to text by LibreOffice, which must
# open them and show the redacted text and none of the names. LibreOffice is needed by this lane
# only, so it is installed here rather than by scripts/setup.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"

if ! command -v soffice >/dev/null; then
  sudo_cmd=()
  [[ $(id -u) -eq 0 ]] || sudo_cmd=(sudo)
  export DEBIAN_FRONTEND=noninteractive
  "${sudo_cmd[@]}" apt-get update -qq
  "${sudo_cmd[@]}" apt-get install -y -qq --no-install-recommends \
    libreoffice-writer-nogui libreoffice-calc-nogui </dev/null >/dev/null
fi

tests=build/release/unit_tests
[[ -x "$tests" ]] || { echo "office lane: $tests is missing (run the release build first)"; exit 1; }
QR_OFFICE_CHECK=1 timeout 600 "$tests" --gtest_filter='OfficeCheck.*' --gtest_brief=1
