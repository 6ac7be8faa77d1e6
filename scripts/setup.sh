#!/usr/bin/env bash
# Installs what the builds and tests need on a Debian machine, when it is
# missing: compilers, CMake, Ninja, GoogleTest, Wine with its 32-bit and
# 64-bit parts, the zh_CN locales (UTF-8 for Wine's file names under code
# page 936, GBK for the native multibyte tests), the packaging tools
# (pkg-config, dpkg-dev for the Debian package's dependencies), and the
# project's Wine prefixes; for trc's screen and exports libvterm, Node.js
# with npm (which the build uses to fetch the web player, only when node or
# npm is missing) and Chromium with a CJK font for the browser test; zlib,
# native and for MinGW, which packs the HTML page's data; for trc index
# and search SQLite and RE2, and for their benchmark the sqlite3 shell,
# ripgrep and bc; for the index on a server libpq, and PostgreSQL for the tests'
# and the benchmark's own servers.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)

as_root() { if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi; }

packages=(g++ cmake ninja-build googletest g++-mingw-w64-i686
          binutils-mingw-w64-i686 wine wine32:i386 locales
          clang llvm lld libclang-rt-14-dev valgrind asciinema
          g++-mingw-w64-x86-64-posix binutils-mingw-w64-x86-64 wine64
          pkgconf dpkg-dev libvterm-dev chromium fonts-wqy-microhei
          zlib1g-dev libz-mingw-w64-dev libsqlite3-dev libre2-dev sqlite3
          libutf8proc-dev
          ripgrep bc libpq-dev postgresql postgresql-contrib)
# A node and npm from elsewhere are kept; Debian's are installed otherwise.
command -v node >/dev/null || packages+=(nodejs)
command -v npm >/dev/null || packages+=(npm)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'ok installed' ||
    missing+=("$package")
done
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}"
  dpkg --print-foreign-architectures | grep -qx i386 ||
    as_root dpkg --add-architecture i386
  as_root apt-get update -q
  as_root env DEBIAN_FRONTEND=noninteractive \
    apt-get install -y -q --no-install-recommends "${missing[@]}"
fi

have_locale() { locale -a 2>/dev/null | grep -qix "$1"; }
have_locale zh_CN.utf8 || as_root localedef -i zh_CN -f UTF-8 zh_CN.UTF-8
have_locale zh_CN.gbk || as_root localedef -i zh_CN -f GBK zh_CN.GBK

# The Wine prefixes, 32-bit and 64-bit, made once.
"$here/wine-run" --prefix-ready
"$here/wine-run" --win64 --prefix-ready
