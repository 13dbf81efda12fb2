#!/usr/bin/env python3
"""Nightly export: copies the day's paid orders from the shop's SQLite file
into the shipping service's PostgreSQL database and records the run."""
import argparse
import datetime
import logging
import sqlite3

import psycopg2

from queries import ORDERS_SINCE, SHIPMENTS_TABLE

log = logging.getLogger("export_orders")

SHOP_DB = "orders.db"
INSERT_SHIPMENT = f"INSERT INTO {SHIPMENTS_TABLE} (order_id, carrier) VALUES (%s, %s)"
FREIGHT_LIMIT = 500


def load_orders(conn: sqlite3.Connection, since: datetime.date):
    cur = conn.cursor()
    cur.execute(ORDERS_SINCE, (since.isoformat(),))
    return cur.fetchall()


def carrier_for(total):
    return "freight" if total > FREIGHT_LIMIT else "parcel"


class ExportRun:
    def __init__(self, dsn):
        self.pg_conn = psycopg2.connect(dsn)

    def already_shipped(self, day):
        with self.pg_conn.cursor() as cur:
            cur.execute(f"SELECT count(*) FROM {SHIPMENTS_TABLE} WHERE shipped_on = %s", (day,))
            return cur.fetchone()[0]

    def ship(self, orders):
        rows = [(order_id, carrier_for(total)) for order_id, total, _ in orders]
        with self.pg_conn.cursor() as cur:
            cur.executemany(INSERT_SHIPMENT, rows)
            cur.execute(
                "INSERT INTO export_runs (finished_at, order_count) "
                "VALUES (now(), %s)",
                (len(rows),),
            )
        self.pg_conn.commit()


def main():
    parser = argparse.ArgumentParser(description=__doc__)
    parser.add_argument("--dsn", default="dbname=shipping host=db.internal")
    parser.add_argument("--day", type=datetime.date.fromisoformat, default=datetime.date.today())
    args = parser.parse_args()

    with sqlite3.connect(SHOP_DB) as shop:
        orders = load_orders(shop, args.day)
    run = ExportRun(args.dsn)
    if run.already_shipped(args.day):
        log.info("orders of %s already exported", args.day)
        return
    run.ship(orders)
    log.info("exported %d orders", len(orders))


if __name__ == "__main__":
    main()
