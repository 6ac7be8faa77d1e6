#!/usr/bin/env bash
# Runs every test: installs what is missing, then builds and tests the
# native library and the Windows DLL (under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

# One Wine server for the whole run saves starting one per test program.
scripts/wine-run --server-start
trap 'scripts/wine-run --server-stop' EXIT

for preset in native windows; do
  echo "== $preset"
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset"
  ctest --preset "$preset"
done
