#!/usr/bin/env bash
# Fetches the tree-sitter grammars that the reference host's front ends
# compile, at pinned versions, from the npm registry into build/grammars/NAME
# (never committed). Each package's checksum is checked before it is unpacked,
# and its parser must declare a language version that Debian's
# libtree-sitter 0.20.7 loads (13 or 14). Safe to run again: a grammar already
# in place at its version is left alone.
set -euo pipefail
cd "$(dirname "$0")/.."

# name  npm package@version  sha256 of the package tarball
grammars=(
  "java   tree-sitter-java@0.23.5              6b6c1b62605f9d8bb80efd2ebe5951a87b182faafa3eeb67c460a667818551b6"
  "python tree-sitter-python@0.23.6            aab5b860d93dbf84b37fed532f7dacc0468ede5387d0c74911d68f964287662a"
  "go     tree-sitter-go@0.23.4                8779d20d322b4319ad8c833ea72ecb6d109cf1fec8979bdcdb5315a2e511dd2c"
  "sql    @derekstride/tree-sitter-sql@0.3.11  20f2670c6bee98c442cf0a2afe6e4965b1a96a7752c89d8a37604c173db0c623"
)

root=build/grammars
mkdir -p "$root"
for entry in "${grammars[@]}"; do
  read -r name package sum <<<"$entry"
  dir=$root/$name
  if [ -f "$dir/.package" ] && [ "$(cat "$dir/.package")" = "$package" ]; then continue; fi
  work=$(mktemp -d)
  ( cd "$work" && npm pack --silent "$package" >/dev/null )
  tarball=$(ls "$work"/*.tgz)
  if ! echo "$sum  $tarball" | sha256sum -c --quiet - >/dev/null 2>&1; then
    echo "grammars: $package does not have its pinned checksum; not unpacked" >&2
    rm -rf "$work"
    exit 1
  fi
  rm -rf "$dir"
  mkdir -p "$dir"
  tar xzf "$tarball" -C "$dir" --strip-components=1 package/src package/package.json
  rm -rf "$work"
  version=$(sed -n 's/^#define LANGUAGE_VERSION \([0-9]*\).*/\1/p' "$dir/src/parser.c")
  if [ "$version" != 13 ] && [ "$version" != 14 ]; then
    echo "grammars: $package declares language version '$version'; libtree-sitter 0.20.7 loads 13 and 14" >&2
    exit 1
  fi
  echo "$package" >"$dir/.package"
done
