#!/usr/bin/env bash
# The .sql files of real projects that ship their schema for several
# databases, as the command reads them: for each corpus, its statements,
# how many a grammar or the reader of keywords read, how many none read, and
# the table uses reported. The corpora come from Debian's packages, fetched
# with apt-get download and unpacked under build/sql-corpora (never committed):
#   calibre              SQLite schema with 39 triggers
#   roundcube-core       MySQL, PostgreSQL, SQLite, SQL Server and Oracle schemas and migrations
#   freeradius-config    the same five databases: schemas, grants, procedures, functions
# Give a second command (the same build of an earlier commit) to print its
# figures beside, from the same run.
#   usage: scanner/bench/bench_sql_files.sh COMMAND [EARLIER_COMMAND]
set -euo pipefail
cd "$(dirname "$0")/../.."
now=${1:?usage: bench_sql_files.sh COMMAND [EARLIER_COMMAND]}
earlier=${2:-}
corpora=build/sql-corpora
mkdir -p "$corpora"

# fetch PACKAGE: the package's files under $corpora/PACKAGE.
fetch() {
  local dir="$corpora/$1"
  [[ -f "$dir/.unpacked" ]] && return
  rm -rf "$dir" && mkdir -p "$dir"
  (cd "$dir" && apt-get download -q "$1" >/dev/null 2>&1) || { echo "cannot fetch $1" >&2; exit 1; }
  dpkg -x "$dir"/*.deb "$dir/root"
  rm -f "$dir"/*.deb
  touch "$dir/.unpacked"
}
for p in calibre roundcube-core freeradius-config; do fetch "$p"; done

declare -A paths=(
  [calibre]="$corpora/calibre/root/usr/share/calibre"
  [roundcube]="$corpora/roundcube-core/root/usr/share/roundcube/SQL"
  [freeradius]="$corpora/freeradius-config/root/etc/freeradius/3.0/mods-config/sql"
)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# count COMMAND NAME: one corpus through one command.
count() {
  local files
  mapfile -t files < <(find "${paths[$2]}" -name '*.sql' | sort)
  "$1" --quiet --format json --emit-model "$work/model.json" "${files[@]}" >"$work/report.json" 2>/dev/null || true
  python3 scanner/bench/sql_files_count.py "$work/report.json" "$work/model.json"
}
for name in calibre roundcube freeradius; do
  printf '%-11s now:     %s\n' "$name" "$(count "$now" "$name")"
  [[ -n "$earlier" ]] && printf '%-11s earlier: %s\n' "$name" "$(count "$earlier" "$name")"
done
