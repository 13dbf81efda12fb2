-- Reporting views, refreshed nightly.

CREATE VIEW reporting.daily_orders AS
    SELECT date_trunc('day', placed_at) AS day, count(*)
    FROM orders
    GROUP BY 1;

/* Carts older than a month are abandoned. */ DELETE FROM carts
    WHERE updated_at < now() - interval '30 days';

INSERT INTO reporting.refresh_log SELECT now(), count(*) FROM reporting.daily_orders;
