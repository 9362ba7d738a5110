#!/usr/bin/env bash
# The front end: install from the lock file, type-check, unit tests, the production build (what the
# window shell embeds), and the real-browser lane against the built page.
set -euo pipefail
root=$(cd "$(dirname "$0")/../.." && pwd)
cd "$root"
export CI=true

timeout 600 npm --prefix ui ci --no-audit --no-fund
timeout 300 npm --prefix ui run typecheck
timeout 600 npm --prefix ui test
timeout 300 npm --prefix ui run build
timeout 600 npm --prefix ui run browser
