#!/usr/bin/env bash
# Runs the native test programs under valgrind's memcheck and fails on any
# invalid access or any definite or indirect leak, in the programs and in
# the child processes they fork:
#   scripts/valgrind.sh [BUILD_DIR]
# Without BUILD_DIR it configures and builds the "native" preset and runs
# build/native/tests/trlog_*_tests; a BUILD_DIR given is built when it is
# configured, then its tests/trlog_*_tests are run. Prints valgrind's error
# summary and leak summary per program; the full logs are kept in
# BUILD_DIR/valgrind. scripts/valgrind.supp names the reports that are
# no fault of the project's (a library's deliberate reads).
set -uo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)

if [ $# -eq 0 ]; then
  build=$root/build/native
  (cd "$root" && cmake --preset native >/dev/null &&
    cmake --build --preset native >/dev/null) || exit 1
else
  build=$(cd "$1" && pwd) || exit 2
  if [ -f "$build/CMakeCache.txt" ]; then
    cmake --build "$build" >/dev/null || exit 1
  fi
fi

shopt -s nullglob
programs=("$build"/tests/trlog_*_tests "$build"/tests/*/trlog_*_tests)
if [ ${#programs[@]} -eq 0 ]; then
  echo "valgrind.sh: no test programs in $build/tests" >&2
  exit 2
fi
logs=$build/valgrind
mkdir -p "$logs"

failed=0
for program in "${programs[@]}"; do
  name=$(basename "$program")
  log=$logs/$name.log
  # The test allocation counter replaces operator new in its program; it
  # must stay in place rather than be taken over by memcheck's own.
  # The output goes through a pipe: a test child that limits the size of
  # the files it writes must not cut valgrind's report short.
  (cd "$build/tests" && valgrind --vgdb=no \
    --suppressions="$root/scripts/valgrind.supp" \
    --soname-synonyms=somalloc=nouserintercepts \
    --leak-check=full --errors-for-leak-kinds=definite,indirect \
    --error-exitcode=1 "$program") 2>&1 | cat >"$log"
  status=${PIPESTATUS[0]}

  main=$(sed -n 's/^==\([0-9]*\)== Memcheck, .*/\1/p' "$log" | head -n 1)
  errors=$(grep "^==$main== ERROR SUMMARY:" "$log" | sed "s/^==$main== //")
  leaks=$(grep -E "^==$main== +(definitely lost|indirectly lost|possibly lost|still reachable|All heap blocks)" "$log" |
    sed -E "s/^==$main== +//")
  children=$(grep -E '^==[0-9]+== ERROR SUMMARY:' "$log" | grep -vc "^==$main== ")
  child_errors=$(grep -E '^==[0-9]+== ERROR SUMMARY:' "$log" | grep -v "^==$main== " |
    grep -vc 'ERROR SUMMARY: 0 errors')

  echo "== $name"
  echo "   ${errors:-no ERROR SUMMARY}"
  while IFS= read -r line; do
    [ -n "$line" ] && echo "   $line"
  done <<<"$leaks"
  if [ "$children" -gt 0 ]; then
    echo "   child processes: $children, $child_errors with errors"
  fi
  if [ "$status" -ne 0 ] || [ -z "$errors" ] ||
     [[ "$errors" != "ERROR SUMMARY: 0 errors"* ]] || [ "$child_errors" -ne 0 ]; then
    echo "   FAILED (exit status $status); log: $log"
    grep -E '^\[  FAILED  \]|^==[0-9]+== (Invalid|Conditional|Mismatched|Syscall|Source and destination)|definitely lost in|indirectly lost in' "$log" |
      head -n 20 | sed 's/^/   /'
    failed=1
  fi
done

if [ "$failed" -ne 0 ]; then
  echo "valgrind: errors found"
  exit 1
fi
echo "valgrind: no errors and no leaks in ${#programs[@]} programs"
