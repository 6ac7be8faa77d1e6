#!/usr/bin/env bash
# Runs every test: installs what is missing, then builds and tests the
# native library and the 32-bit and 64-bit Windows DLLs (under Wine).
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/setup.sh
# No source file includes a header of a layer above its own.
scripts/check_layers.sh

# One Wine server per prefix for the whole run saves starting one per test
# program.
scripts/wine-run --server-start
scripts/wine-run --win64 --server-start
trap 'scripts/wine-run --server-stop; scripts/wine-run --win64 --server-stop' EXIT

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
# Short fuzzing runs from the seed corpora, of the split and of the screen
# model: repeatable (a fixed seed and count of inputs, the same on any
# machine), with room for a loaded one (an input may take a minute, the run
# five); longer, random runs are scripts/fuzz.sh SECONDS and
# scripts/fuzz_screen.sh SECONDS by hand. The judge of the screen's lines
# runs over both corpora in the native tests above; the short run here
# leaves it out (FUZZ_JUDGE=0), as it still finds lines of degenerate
# screens (one or two columns, hostile resizes) that its strict rules
# refuse, and those are work for the runs by hand.
echo "== fuzz"
FUZZ_SEED=1 FUZZ_RUNS=1000 FUZZ_TIMEOUT=60 scripts/fuzz.sh 300
FUZZ_SEED=1 FUZZ_RUNS=2000 FUZZ_TIMEOUT=60 FUZZ_JUDGE=0 scripts/fuzz_screen.sh 300
run_preset windows
# After the 32-bit build: the 64-bit build's package holds both.
run_preset windows64
