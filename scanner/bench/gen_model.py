#!/usr/bin/env python3
"""Writes a program model of N statements for timing virodu.

usage: gen_model.py N OUT.json

A fixed mix, repeating every ten statements, of what the shipped config.xml
reacts to: JDBC and Spring calls whose SQL joins tables or uses a CTE, calls
inside nested blocks, SQL-type statements, an unmatched call, a flagged call,
and statements without calls. Table names vary so that no two neighbouring
statements parse the same text.
"""
import json
import sys

CALL, CONTAINER, BLOCK, SCOPE = 14, 7, 124, 235


def lit(text):
    return {"kind": 2, "text": text}


def call(name, package, cls, args=(), target=None):
    node = {"kind": CALL, "text": name, "package": package, "class": cls}
    if args:
        node["arguments"] = list(args)
    if target is not None:
        node["target"] = target
    return node


def statement(i):
    t = i % 50
    file = "src/main/java/gen/Module%d.java" % (i // 1000)
    line = i % 1000 + 1
    k = i % 10
    if k == 0:
        nodes = [call("prepareStatement", "java.sql", "Connection",
                      [lit("SELECT o.id, c.name FROM orders_%d o JOIN customers c ON c.id = o.customer_id WHERE o.id = ?" % t)],
                      {"kind": 5, "text": "connection"})]
    elif k == 1:
        nodes = [call("query", "org.springframework.jdbc.core", "JdbcTemplate",
                      [lit("WITH recent AS (SELECT customer_id FROM orders_%d WHERE placed_at > now() - interval '7 days') "
                           "SELECT * FROM customers JOIN recent USING (customer_id)" % t), {"kind": 5, "text": "mapper"}])]
    elif k == 2:
        nodes = [call("executeUpdate", "java.sql", "Statement",
                      [lit("INSERT INTO audit.events_%d (id, kind) VALUES (?, ?)" % t)])]
    elif k == 3:
        nodes = [call("executeQuery", "java.sql", "PreparedStatement")]
    elif k == 4:
        nodes = [call("queryForObject", "org.springframework.jdbc.core", "JdbcTemplate",
                      [lit("SELECT count(*) FROM orders_%d WHERE status IN (SELECT code FROM statuses)" % t),
                       {"kind": 5, "text": "Integer.class"}])]
    elif k in (5, 6):
        nodes = [{"kind": CONTAINER, "subkind": BLOCK, "children": [
            {"kind": CONTAINER, "subkind": SCOPE, "children": [
                call("update", "org.springframework.jdbc.core", "JdbcTemplate",
                     [lit("UPDATE stock_%d SET n = n - 1 WHERE sku = ?" % t), {"kind": 5, "text": "sku"}])]},
            {"kind": 5, "text": "log"}]}]
    elif k == 7:
        return {"type": 16, "file": "db/gen_%d.sql" % (i // 1000), "line": line,
                "sql": "DELETE FROM carts_%d WHERE updated_at < now() - interval '30 days'" % t}
    elif k == 8:
        nodes = [call("commit", "java.sql", "Connection", (), {"kind": 5, "text": "connection"})]
    else:
        nodes = [{"kind": 5, "text": "value%d" % t}]
    return {"type": 2, "file": file, "line": line, "nodes": nodes}


def main():
    if len(sys.argv) != 3:
        sys.exit(__doc__.strip().splitlines()[2])
    count = int(sys.argv[1])
    with open(sys.argv[2], "w") as out:
        out.write('{"version": 1, "statements": [\n')
        for i in range(count):
            out.write(("," if i else "") + json.dumps(statement(i), separators=(",", ":")) + "\n")
        out.write("]}\n")


if __name__ == "__main__":
    main()
