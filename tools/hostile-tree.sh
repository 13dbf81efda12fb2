#!/usr/bin/env bash
# Scans a tree made to be hostile and checks that every part of it costs a
# warning or a clean skip, never the run: many small files, folders nested
# thousands deep, names with line breaks, control bytes and broken UTF-8, a
# 1 GiB file, a FIFO, files that vanish and change while the scan runs, and
# a folder without read permission (the scan then runs as nobody, since root
# reads every folder). Each output form (text, JSON, CSV, SARIF, the page) is
# read back: every table of the tree is there and every name is escaped. The
# peak resident memory of each scan is printed; the page's scan, over all but
# the many files, must stay below the 1 GiB file, which is never read.
#   tools/hostile-tree.sh          200,000 files, folders 5,000 deep
#   tools/hostile-tree.sh --ci     20,000 files, folders 5,000 deep
set -euo pipefail
cd "$(dirname "$0")/.."

files=200000
[ "${1:-}" = "--ci" ] && files=20000
depth=5000
page_rss_kib=$((512 * 1024))  # the walk of the deep folders alone holds some 300 MiB

# GNU time gives each scan's peak resident memory.
tools/setup.sh time >/dev/null
cmake --preset default >/dev/null
cmake --build --preset default -j "$(nproc)" --target virodu virOdu >/dev/null
virodu="$PWD/build/default/scanner/cli/virodu"

work="$(mktemp -d /tmp/virodu-hostile.XXXXXX)"
mutator=""
cleanup() {
  [ -n "$mutator" ] && kill "$mutator" 2>/dev/null || true
  chmod -R u+rwx "$work" 2>/dev/null || true
  rm -rf "$work"
}
# HOSTILE_KEEP=1 keeps the tree and the outputs for a look.
[ -n "${HOSTILE_KEEP:-}" ] || trap cleanup EXIT
chmod 755 "$work"
tree="$work/tree"
out="$work/out"
mkdir -p "$tree" "$out"

python3 - "$tree" "$files" "$depth" <<'PY'
import os, sys
tree, files, depth = sys.argv[1], int(sys.argv[2]), int(sys.argv[3])
per_folder = 500
# Many small files, half SQL and half Python, each naming a table of its own.
for i in range(files):
    folder = os.path.join(tree, "many", "f%04d" % (i // per_folder))
    if i % per_folder == 0:
        os.makedirs(folder)
    if i % 2:
        with open(os.path.join(folder, "q%06d.sql" % i), "w") as f:
            f.write("SELECT * FROM t%06d;\n" % i)
    else:
        with open(os.path.join(folder, "m%06d.py" % i), "w") as f:
            f.write("cur.execute('SELECT * FROM t%06d')\n" % i)
# Names that a terminal, a CSV reader or a JSON parser would trip over.
odd = {b"new\nline.sql": "nl_name", b"ctl\x01\x1b[31mred.sql": "ctl_name", b"bad\xffname.sql": "bad_utf8_name",
       b"tab\tand\rcr.sql": "tab_name", b"quote\",comma.sql": "csv_name", b"<b>&amp;.sql": "html_name"}
for name, table in odd.items():
    with open(os.path.join(os.fsencode(tree), name), "w") as f:
        f.write("SELECT * FROM %s;\n" % table)
# Folders nested `depth` deep, made one step at a time (the whole path is past PATH_MAX).
os.mkdir(os.path.join(tree, "deep"))
here = os.open(os.path.join(tree, "deep"), os.O_RDONLY)
for level in range(depth):
    os.mkdir("d", dir_fd=here)
    below = os.open("d", os.O_RDONLY, dir_fd=here)
    os.close(here)
    here = below
    if level == 10:
        with open(os.open("shallow.sql", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=here), "w") as f:
            f.write("SELECT * FROM deep_shallow;\n")
with open(os.open("bottom.sql", os.O_WRONLY | os.O_CREAT, 0o644, dir_fd=here), "w") as f:
    f.write("SELECT * FROM deep_bottom;\n")
os.close(here)
# A 1 GiB file (sparse: it costs no disk), a FIFO nobody writes to, a folder nobody may read.
with open(os.path.join(tree, "huge.sql"), "wb") as f:
    f.truncate(1 << 30)
os.mkfifo(os.path.join(tree, "fifo.sql"))
os.makedirs(os.path.join(tree, "locked"))
with open(os.path.join(tree, "locked", "secret.sql"), "w") as f:
    f.write("SELECT * FROM locked_table;\n")
os.chmod(os.path.join(tree, "locked"), 0)
os.makedirs(os.path.join(tree, "moving"))
with open(os.path.join(tree, "moving", "changing.sql"), "w") as f:
    f.write("SELECT * FROM changing_a;\n")
PY

# Root reads every folder: drop to nobody so that the locked folder is locked.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  as_user=(setpriv --reuid=65534 --regid=65534 --clear-groups)
  chown 65534:65534 "$out"
fi

# Files that appear, vanish and change under the scan's feet.
(
  while :; do
    for k in 0 1 2 3 4 5 6 7; do echo "SELECT * FROM vanishing;" >"$tree/moving/v$k.sql"; done
    rm -f "$tree"/moving/v*.sql
    echo "SELECT * FROM changing_b, changing_c;" >"$tree/moving/changing.sql"
    echo "SELECT * FROM changing_a;" >"$tree/moving/changing.sql"
  done
) &
mutator=$!

status=0
# The page draws every file against every table, which is quadratic in a tree
# of many files: it is read over the odd names and the rest, without many/.
# (Not with --exclude 'deep/**': counting what it leaves out holds 1.3 GiB.)
for format in ${HOSTILE_FORMATS:-json text csv sarif html}; do
  extra=()
  [ "$format" = html ] && extra=(--exclude 'many/**')
  start=$(date +%s.%N)
  if ! "${as_user[@]}" /usr/bin/time -f '%M' -o "$out/$format.rss" "$virodu" scan --format "$format" "${extra[@]}" \
       "$tree" >"$out/report.$format" 2>"$out/$format.err"; then
    echo "hostile tree: the $format scan failed" >&2
    tail -n 20 "$out/$format.err" >&2
    status=1
  fi
  echo "$format: $(awk -v s="$start" -v e="$(date +%s.%N)" 'BEGIN { printf "%.1f", e - s }') s," \
       "peak $(( $(tail -n 1 "$out/$format.rss") / 1024 )) MiB"
done
kill "$mutator" 2>/dev/null || true
wait "$mutator" 2>/dev/null || true
mutator=""
[ "$status" -eq 0 ] || exit 1

python3 - "$out" "$files" "$page_rss_kib" "${#as_user[@]}" <<'PY'
import csv, json, os, re, sys
out, files, page_rss, dropped = sys.argv[1], int(sys.argv[2]), int(sys.argv[3]), sys.argv[4] != "0"
failures = []
def check(ok, what):
    if not ok:
        failures.append(what)
def read(name):
    with open(os.path.join(out, name), encoding="utf-8") as f:  # every output must be UTF-8
        return f.read()

tables = {"t%06d" % i for i in range(files)} | {"nl_name", "ctl_name", "bad_utf8_name", "tab_name", "csv_name",
                                               "html_name", "deep_shallow"}
shown = {"nl_name": "new\\nline.sql", "ctl_name": "ctl\\x01\\x1b[31mred.sql", "bad_utf8_name": "bad\\xffname.sql",
         "tab_name": "tab\\tand\\rcr.sql", "csv_name": 'quote",comma.sql', "html_name": "<b>&amp;.sql"}
control = re.compile(r"[\x00-\x08\x0b-\x1f\x7f]")

report = json.loads(read("report.json"))
uses = report.get("tableUses") or report.get("tables") or []
found = {}
def walk(node):
    if isinstance(node, dict):
        if "name" in node and "file" in node and "access" in node:
            found.setdefault(node["name"], set()).add(node["file"])
        for v in node.values():
            walk(v)
    elif isinstance(node, list):
        for v in node:
            walk(v)
walk(report)
missing = sorted(tables - set(found))
check(not missing, "JSON lacks %d tables, e.g. %s" % (len(missing), missing[:5]))
for table, name in shown.items():
    check(name in found.get(table, set()), "JSON names %s's file %s, not %r" % (table, sorted(found.get(table, [])), name))
check("locked_table" not in found or not dropped, "the locked folder was read")
warnings = json.dumps(report.get("scan", {}).get("warnings", []))
check("larger than 10 MiB (1024 MiB)" in warnings, "no warning for the 1 GiB file")
if dropped:
    check("locked" in warnings and "Permission denied" in warnings, "no warning for the locked folder")
check("deep/d/d/" in warnings and "File name too long" in warnings, "no warning for the folders nested too deep")
moving = {t for t, names in found.items() if any(n.startswith("moving/") for n in names)}
check(moving <= {"vanishing", "changing_a", "changing_b", "changing_c"}, "moving files gave %s" % sorted(moving))

text = read("report.text")
for line in text.splitlines():
    check(not control.search(line), "a control byte in the text report: %r" % line[:80])
for table, name in shown.items():
    check(name in text, "the text report lacks %r" % name)

rows = list(csv.reader(read("report.csv").splitlines(keepends=True)))
header = rows[0]
check("file" in header and "table" in header, "CSV header %s" % header)
fi, ti = header.index("file"), header.index("table")
csv_tables = {r[ti] for r in rows[1:]}
check(tables <= csv_tables, "CSV lacks %d tables" % len(tables - csv_tables))
for r in rows[1:]:
    check(not control.search(r[fi]), "a control byte in a CSV file name: %r" % r[fi])
check(any(r[fi] == shown["csv_name"] and r[ti] == "csv_name" for r in rows[1:]), "CSV lacks the quoted name")

sarif = json.loads(read("report.sarif"))
uris = {l["physicalLocation"]["artifactLocation"]["uri"] for run in sarif["runs"] for res in run["results"]
        for l in res.get("locations", [])}
check(any("new%5Cnline.sql" in u or "new\\nline.sql" in u for u in uris), "SARIF lacks the escaped name")
check(all(not control.search(u) for u in uris), "a control byte in a SARIF uri")

page = read("report.html")
check("&lt;b&gt;&amp;amp;.sql" in page, "the page does not escape <b>&amp;.sql")
check("<b>&amp;.sql" not in page, "the page holds the raw name <b>&amp;.sql")
check(not control.search(page.replace("\n", "").replace("\t", "").replace("\r", "")), "a control byte in the page")

rss = int(open(os.path.join(out, "html.rss")).read().split()[-1])
check(rss < page_rss, "the page's scan peaked at %d MiB: was the 1 GiB file read?" % (rss // 1024))
for f in failures[:20]:
    print("hostile tree: " + f, file=sys.stderr)
print("hostile tree: %d tables found in every form; %s" % (len(tables), "FAILED" if failures else "passed"))
sys.exit(1 if failures else 0)
PY
