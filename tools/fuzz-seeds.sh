#!/usr/bin/env bash
# Seeds the scanner's fuzz targets with real files from Debian's packages
# (installed here when missing) and the repository's own example, into
# build/fuzz-seeds/<target>/: a few hundred small files each, picked in a
# fixed order so that every machine gets the same seeds. Nothing here is
# committed. Safe to run again; a complete set is left as it is.
#   tools/fuzz-seeds.sh
set -euo pipefail
cd "$(dirname "$0")/.."

out=build/fuzz-seeds
stamp="$out/.complete-v1"
[ -f "$stamp" ] && exit 0

# Sources of each language, each package one that a scanned tree may hold.
tools/setup.sh openjdk-17-source python3-django postgresql-15 unzip \
  golang-github-jmoiron-sqlx-dev golang-github-jinzhu-gorm-dev golang-github-lib-pq-dev \
  golang-github-mattn-go-sqlite3-dev golang-github-go-sql-driver-mysql-dev

per_target=300
max_bytes=12000   # small files: each execution costs in proportion to its input

rm -rf "$out"
mkdir -p "$out"/{java,python,go,mapper,sqlfile,sql,model,configcheck}

# Copies the files listed on standard input (no more than $per_target of
# them below $max_bytes) into $1, named by their path so that none collide.
pick() {
  local dest="$1" n=0 f
  while IFS= read -r f && [ "$n" -lt "$per_target" ]; do
    [ -f "$f" ] && [ "$(stat -c %s "$f")" -le "$max_bytes" ] || continue
    cp "$f" "$dest/$(printf '%s' "$f" | tr '/' '_' | tail -c 120)"
    n=$((n + 1))
  done
}

# Java: the JDK's java.sql and java.util sources, and the example's services
# (annotations, JPA entities, MyBatis interfaces).
jdk="$(mktemp -d)"
trap 'rm -rf "$jdk"' EXIT
src_zip="$(ls /usr/lib/jvm/java-17-openjdk-*/lib/src.zip | head -n 1)"
unzip -q "$src_zip" 'java.sql/*' 'java.base/java/util/*' 'java.base/java/io/*' -d "$jdk"
{ find examples -name '*.java' | sort; find "$jdk" -name '*.java' | sort; } | pick "$out/java"

# Python: Django, whose ORM and raw SQL the Python front ends read, first
# the files that run SQL.
django=/usr/lib/python3/dist-packages/django
{ find examples -name '*.py' | sort
  grep -rlE 'execute|raw\(|objects\.' "$django" --include='*.py' | sort
  find "$django" -name '*.py' | sort; } | awk '!seen[$0]++' | pick "$out/python"

# Go: the database packages (sqlx, gorm, pq, sqlite3, mysql).
{ find examples -name '*.go' | sort
  find /usr/share/gocode/src/github.com/jmoiron /usr/share/gocode/src/github.com/jinzhu \
       /usr/share/gocode/src/github.com/lib /usr/share/gocode/src/github.com/mattn/go-sqlite3 \
       /usr/share/gocode/src/github.com/go-sql-driver -name '*.go' 2>/dev/null | sort; } | pick "$out/go"

# SQL: PostgreSQL's extension scripts, and each of their statements for the SQL reader.
{ find examples -name '*.sql' | sort; find /usr/share/postgresql -name '*.sql' | sort; } | pick "$out/sqlfile"
python3 - "$out/sqlfile" "$out/sql" "$per_target" <<'PY'
import os, sys
src, dest, limit = sys.argv[1], sys.argv[2], int(sys.argv[3])
n = 0
for name in sorted(os.listdir(src)):
    text = open(os.path.join(src, name), encoding="utf-8", errors="replace").read()
    for stmt in text.split(";"):
        stmt = "\n".join(l for l in stmt.splitlines() if not l.lstrip().startswith(("--", "\\"))).strip()
        if stmt and n < limit:
            open(os.path.join(dest, "%04d.sql" % n), "w").write(stmt)
            n += 1
PY

# MyBatis mappers: Debian ships none, so the example's mapper is cut into
# one mapper per statement, beside Debian's own small XML files (which the
# front end must pass over without a word).
python3 - examples/orders/src/main/resources/mapper/OrderMapper.xml "$out/mapper" <<'PY'
import re, sys
text = open(sys.argv[1]).read()
head = text[:text.index("<mapper")]
root = re.search(r"<mapper[^>]*>", text).group(0)
for i, m in enumerate(re.finditer(r"<(select|insert|update|delete|sql)\b.*?</\1>", text, re.S)):
    open("%s/stmt-%02d.xml" % (sys.argv[2], i), "w").write(head + root + "\n  " + m.group(0) + "\n</mapper>\n")
open(sys.argv[2] + "/whole.xml", "w").write(text)
PY
find /usr/share/postgresql /usr/share/doc -name '*.xml' 2>/dev/null | sort | head -n 50 | pick "$out/mapper"

# Program models: the example's model, whole and one statement each.
python3 - scanner/tests/fixtures/orders-model.json "$out/model" <<'PY'
import json, sys
model = json.load(open(sys.argv[1]))
open(sys.argv[2] + "/whole.json", "w").write(json.dumps(model))
for i, s in enumerate(model["statements"]):
    open("%s/stmt-%03d.json" % (sys.argv[2], i), "w").write(json.dumps({"version": model["version"], "statements": [s]}, indent=1))
PY

# config.xml: the shipped file and the plug-in target's hand-written seeds.
cp config/config.xml "$out/configcheck/shipped.xml"
cp fuzz/corpus/config/* "$out/configcheck/"

touch "$stamp"
for d in "$out"/*/; do echo "$(basename "$d"): $(ls "$d" | wc -l) seeds"; done
