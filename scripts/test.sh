#!/usr/bin/env bash
# Runs every test: installs what is missing, then builds and tests the
# native library and the Windows DLL (under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh

# One Wine server for the whole run saves starting one per test program.
scripts/wine-run --server-start
trap 'scripts/wine-run --server-stop' EXIT

run_preset() {
  echo "== $1"
  cmake --preset "$1" >/dev/null
  cmake --build --preset "$1"
  ctest --preset "$1"
}

run_preset native
# The native tests again under valgrind's memcheck: no leak, no invalid
# access.
echo "== valgrind"
scripts/valgrind.sh build/native
# The same tests with AddressSanitizer and UndefinedBehaviorSanitizer: any
# report fails the run.
run_preset native-asan
# A short, bounded fuzzing run from the seed corpus.
echo "== fuzz"
scripts/fuzz.sh 60
run_preset windows
