#!/usr/bin/env bash
# Prepares a machine for the Windows build: the MinGW-w64 cross compiler and
# Wine from Debian, then tinyxml2 and GoogleTest built for 32-bit Windows into
# build/windows-deps/prefix. tinyxml2 comes from Debian's source package of
# the very version that libtinyxml2-dev carries, so that both builds read
# config.xml with the same parser. Safe to run again: finished steps are kept.
set -euo pipefail
cd "$(dirname "$0")/../.."
root=$PWD
deps="$root/build/windows-deps"
prefix="$deps/prefix"
toolchain="$root/cmake/mingw-w64-i686.cmake"

sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
# dpkg's progress goes nowhere; errors still reach standard error.
apt_install() { DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "$@" >/dev/null; }
installed() { dpkg-query -W -f='${Status}' "$1" 2>/dev/null | grep -q "install ok installed"; }

# wine32 is an i386 package: its architecture must be known before apt can see it.
updated=0
if ! dpkg --print-foreign-architectures | grep -qx i386; then
  $sudo dpkg --add-architecture i386
  updated=1
fi

# apt-get source needs a deb-src entry. It goes in a file of our own; the
# machine's own sources stay as they are.
src_list=/etc/apt/sources.list.d/virodu-deb-src.sources
if [ ! -f "$src_list" ]; then
  $sudo tee "$src_list" >/dev/null <<'SOURCES'
Types: deb-src
URIs: http://deb.debian.org/debian
Suites: bookworm bookworm-updates
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg

Types: deb-src
URIs: http://deb.debian.org/debian-security
Suites: bookworm-security
Components: main
Signed-By: /usr/share/keyrings/debian-archive-keyring.gpg
SOURCES
  updated=1
fi

packages=(cmake make dpkg-dev xz-utils libtinyxml2-dev googletest
          g++-mingw-w64-i686-posix wine wine32:i386)
missing=()
for p in "${packages[@]}"; do installed "$p" || missing+=("$p"); done
if ((updated)) || ((${#missing[@]})); then
  $sudo apt-get update -qq
fi
if ((${#missing[@]})); then apt_install "${missing[@]}"; fi

mkdir -p "$deps"
# A changed toolchain (compiler, runtime flags) rebuilds both libraries.
toolchain_id=$(sha1sum <"$toolchain" | cut -c1-12)

# tinyxml2: the source package of the installed libtinyxml2-dev's version.
tinyxml2_version=$(dpkg-query -W -f='${source:Version}' libtinyxml2-dev)
tinyxml2_stamp="$prefix/.tinyxml2-$tinyxml2_version-$toolchain_id"
if [ ! -f "$tinyxml2_stamp" ]; then
  rm -rf "$deps/tinyxml2-src" "$deps/tinyxml2-build"
  mkdir -p "$deps/tinyxml2-src"
  # Its chatter (and, as root, a warning about downloading unsandboxed) is
  # shown only when it fails.
  if ! (cd "$deps/tinyxml2-src" && apt-get source -qq "tinyxml2=$tinyxml2_version") \
       >"$deps/tinyxml2-src.log" 2>&1; then
    cat "$deps/tinyxml2-src.log" >&2
    echo "setup: apt-get source tinyxml2=$tinyxml2_version failed" >&2
    exit 1
  fi
  src=$(find "$deps/tinyxml2-src" -mindepth 1 -maxdepth 1 -type d -name 'tinyxml2-*' | head -n1)
  if [ -z "$src" ] || [ ! -f "$src/tinyxml2.cpp" ]; then
    echo "setup: no tinyxml2 sources unpacked" >&2
    exit 1
  fi
  # Static: it is linked into virOdu.dll, which must not need a tinyxml2 DLL.
  cmake -S "$src" -B "$deps/tinyxml2-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -Dtinyxml2_BUILD_TESTING=OFF \
    -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$deps/tinyxml2-build" -j "$(nproc)" >/dev/null
  cmake --install "$deps/tinyxml2-build" >/dev/null
  rm -f "$prefix"/.tinyxml2-*
  touch "$tinyxml2_stamp"
fi

# GoogleTest and GMock from the sources that Debian's googletest installs.
gtest_version=$(dpkg-query -W -f='${Version}' googletest)
gtest_stamp="$prefix/.googletest-$gtest_version-$toolchain_id"
if [ ! -f "$gtest_stamp" ]; then
  rm -rf "$deps/googletest-build"
  cmake -S /usr/src/googletest -B "$deps/googletest-build" -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_SHARED_LIBS=OFF -DBUILD_GMOCK=ON -DINSTALL_GTEST=ON \
    -DCMAKE_INSTALL_PREFIX="$prefix" >/dev/null
  cmake --build "$deps/googletest-build" -j "$(nproc)" >/dev/null
  cmake --install "$deps/googletest-build" >/dev/null
  rm -f "$prefix"/.googletest-*
  touch "$gtest_stamp"
fi
