#!/usr/bin/env python3
"""Counts what the command read of the .sql files of one run: its JSON report
and the program model that it wrote (--emit-model). Prints one line:
statements, read (by any grammar or by keywords), unread, table uses."""
import json
import sys


def main(report_path, model_path):
    with open(report_path) as f:
        report = json.load(f)
    with open(model_path) as f:
        model = json.load(f)
    is_sql = lambda entry: str(entry.get("file", "")).endswith(".sql")
    statements = sum(1 for s in model["statements"] if is_sql(s))
    read = sum(1 for p in report["parsed"] if is_sql(p))
    unread = sum(1 for u in report["unparsed"] if is_sql(u))
    uses = sum(1 for t in report["tables"] if is_sql(t))
    print(f"{statements} statements, {read} read, {unread} unread, {uses} table uses")


if __name__ == "__main__":
    main(sys.argv[1], sys.argv[2])
