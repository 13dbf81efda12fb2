#!/usr/bin/env bash
# Installs the Debian packages that the native build, its tests and the
# reference host need, and any further ones named as arguments, when any is
# missing; then fetches the front ends' tree-sitter grammars (tools/grammars.sh).
# Safe to run again.
#   tools/setup.sh                  the build's own packages
#   tools/setup.sh valgrind         those and valgrind
set -euo pipefail

packages=(cmake g++ make libtinyxml2-dev libgtest-dev libgmock-dev googletest
          nlohmann-json3-dev libpg-query-dev libtree-sitter-dev python3-jsonschema
          libcli11-dev libtomlplusplus-dev "$@")
# git's ignore rules through libgit2; the tests make git work trees.
packages+=(libgit2-dev pkg-config git)
# The HTML page's test renders it in headless Chromium.
packages+=(chromium fonts-dejavu-core)
# The SARIF validator below is a .NET program: it needs ICU.
packages+=(libicu72)
missing=()
# node and npm fetch the grammars; a machine may have them from elsewhere.
command -v npm >/dev/null 2>&1 || packages+=(npm)
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
if ((${#missing[@]})); then
  sudo=""; [ "$(id -u)" -eq 0 ] || sudo="sudo"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}"
fi

"$(dirname "$0")/grammars.sh"

# Microsoft's SARIF validator for the SARIF output's test: a self-contained
# Linux binary inside its npm package, at a pinned version.
sarif_multitool="@microsoft/sarif-multitool@5.7.0 @microsoft/sarif-multitool-linux@5.7.0"
stamp=build/npm-tools/.sarif-multitool
cd "$(dirname "$0")/.."
if [ ! -f "$stamp" ] || [ "$(cat "$stamp")" != "$sarif_multitool" ]; then
  npm install --silent --no-audit --no-fund --prefix build/npm-tools $sarif_multitool
  # npm may skip the package's own install script, which marks the binary executable.
  chmod u+x build/npm-tools/node_modules/@microsoft/sarif-multitool-linux/Sarif.Multitool
  echo "$sarif_multitool" >"$stamp"
fi
