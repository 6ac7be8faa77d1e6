#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own. From
# the bottom: include/ (the public header); src/base; src/platform and
# src/format, which use only base; src/recording and src/files; src/split;
# tools/ and bench/, which include only the public header, the reading
# interface (split/reading.h, which itself includes no header of src/) and
# their own headers. Tests may include anything. Only the platform layer
# includes windows.h.
set -euo pipefail
cd "$(dirname "$0")/.."

# The directories a layer's files may include from, besides include/.
allowed_for() {
  case "$1" in
    base) echo "base" ;;
    platform) echo "base platform" ;;
    format) echo "base format" ;;
    recording | files) echo "base platform format recording files" ;;
    split) echo "base platform format recording files split" ;;
    *) return 1 ;;
  esac
}

status=0
while IFS= read -r file; do
  layer=${file#src/}
  layer=${layer%%/*}
  if ! allowed=$(allowed_for "$layer"); then
    echo "$file: src/$layer is no known layer" >&2
    status=1
    continue
  fi
  while IFS= read -r line; do
    number=${line%%:*}
    header=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' \
      <<<"${line#*:}")
    [ -n "$header" ] || continue
    case "$header" in
      */*) from=${header%%/*} ;;
      trlog.h) continue ;;
      *) from=$layer ;;  # beside the file itself
    esac
    if [[ " $allowed " != *" $from "* ]]; then
      echo "$file:$number: src/$layer includes $header from a layer above" >&2
      status=1
    fi
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
  if [ "$layer" != platform ] &&
     grep -qiE '^[[:space:]]*#[[:space:]]*include[[:space:]]*<windows\.h>' "$file"; then
    echo "$file: only the platform layer includes windows.h" >&2
    status=1
  fi
done < <(find src -name '*.h' -o -name '*.cpp' | sort)

# tools/ and bench/: trlog.h, split/reading.h and their own headers (beside
# the file, or below the tool's folder), nothing else of src/.
while IFS= read -r line; do
  file=${line%%:*}
  header=$(sed -n 's/^[^:]*:[0-9]*:[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' \
    <<<"$line")
  [ -n "$header" ] || continue
  case "$header" in
    trlog.h | split/reading.h) continue ;;
  esac
  tool=${file#*/}
  tool=${file%%/*}/${tool%%/*}
  if [ -e "$(dirname "$file")/$header" ] || [ -e "$tool/$header" ]; then
    continue
  fi
  echo "${line%%:[[:space:]#]*}: includes $header, not the reading interface" >&2
  status=1
done < <(grep -rn '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' tools bench || true)

# The reading interface includes no other header of src/: only the
# standard library's.
if grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' src/split/reading.h; then
  echo "src/split/reading.h: includes a header of src/; it stands alone" >&2
  status=1
fi

exit "$status"
