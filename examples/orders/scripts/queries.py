"""The SQL of the nightly export, kept in one place for review."""

ORDERS_SINCE = """
    SELECT id, total, placed_at
      FROM orders
     WHERE placed_at >= ?
       AND status = 'paid'
  ORDER BY placed_at
"""

SHIPMENTS_TABLE = "shipments"
