#!/usr/bin/env bash
# Fails when a source file includes a header of a layer above its own. From
# the bottom: include/ (the public header); src/base; src/platform and
# src/format, which use only base; src/recording and src/files; src/split;
# tools/ and bench/, which include only the public header, the reading
# interface (split/reading.h, which itself includes no header of src/) and
# the tool's own headers; in tools/trc each folder includes only from the
# folders below it (os, cli, read, screen, export, index, splitting,
# recorder, commands, then main.cpp). Tests may include anything. Only the
# platform layer includes windows.h.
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

# trc's folders, from the bottom: each includes only from folders below
# it and its own. main.cpp sits on top of them all.
trc_floors=(os cli read screen export index playing record_data splitting recorder commands)

# The trc folders a file of folder $1 may include from.
trc_allowed_for() {
  local floor allowed=""
  for floor in "${trc_floors[@]}"; do
    allowed="$allowed $floor"
    if [ "$floor" = "$1" ]; then
      echo "$allowed"
      return 0
    fi
  done
  [ "$1" = main ] && echo "$allowed" && return 0
  return 1
}

# Headers from src/ that tools/ and bench/ may include: the reading
# interface alone.
core_header_allowed() {
  case "$1" in
    split/reading.h) return 0 ;;
    *) return 1 ;;
  esac
}

# tools/ and bench/: trlog.h, split/reading.h and the tool's own headers;
# within tools/trc, the folders' order.
while IFS= read -r file; do
  case "$file" in
    tools/trc/*/*)
      folder=${file#tools/trc/}
      folder=${folder%%/*}
      ;;
    tools/trc/*) folder=main ;;
    *) folder="" ;;
  esac
  allowed=""
  if [ -n "$folder" ] && ! allowed=$(trc_allowed_for "$folder"); then
    echo "$file: tools/trc/$folder is no known folder of trc" >&2
    status=1
    continue
  fi
  while IFS= read -r line; do
    number=${line%%:*}
    header=$(sed -n 's/^[[:space:]]*#[[:space:]]*include[[:space:]]*"\([^"]*\)".*/\1/p' \
      <<<"${line#*:}")
    [ -n "$header" ] || continue
    core_header_allowed "$header" && continue
    case "$header" in
      */*) from=${header%%/*} ;;
      *) continue ;;  # trlog.h, or a header beside the file
    esac
    if [ -d "tools/trc/$from" ] && [ -z "$folder" ]; then
      # bench/ and tools/ outside trc may use trc's parts, not its commands.
      [ "$from" != commands ] && continue
    elif [ -d "tools/trc/$from" ] && [[ " $allowed " == *" $from "* ]]; then
      continue
    fi
    if [ -d "tools/trc/$from" ]; then
      echo "$file:$number: includes $header from a folder above its own" >&2
    else
      echo "$file:$number: includes $header, not the reading interface" >&2
    fi
    status=1
  done < <(grep -n '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' "$file" || true)
done < <(find tools bench -name '*.h' -o -name '*.cpp' -o -name '*.c' | sort)

# The reading interface includes no other header of src/: only the
# standard library's.
if grep -nE '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' src/split/reading.h; then
  echo "src/split/reading.h: includes a header of src/; it stands alone" >&2
  status=1
fi

exit "$status"
