package shop.orders;

import java.time.Instant;
import java.util.List;

import org.springframework.jdbc.core.JdbcTemplate;
import org.springframework.jdbc.core.namedparam.MapSqlParameterSource;
import org.springframework.jdbc.core.namedparam.NamedParameterJdbcTemplate;

/** Orders and customers through Spring's JdbcTemplate. */
public class OrderRepository {
    private static final String RECENT_CUSTOMERS =
        "WITH recent AS (SELECT customer_id, max(placed_at) AS last_order FROM orders GROUP BY customer_id) "
        + "SELECT c.id, c.email, r.last_order FROM customers c JOIN recent r ON r.customer_id = c.id "
        + "WHERE r.last_order > :since";

    private final JdbcTemplate jdbc;
    private final NamedParameterJdbcTemplate named;

    public OrderRepository(JdbcTemplate jdbc) {
        this.jdbc = jdbc;
        this.named = new NamedParameterJdbcTemplate(jdbc);
    }

    public int openOrders(long customerId) {
        return jdbc.queryForObject(
            "SELECT count(*) FROM orders WHERE customer_id = ? AND status IN (SELECT code FROM order_statuses WHERE open)",
            Integer.class, customerId);
    }

    public List<Customer> recentCustomers(Instant since) {
        MapSqlParameterSource params = new MapSqlParameterSource("since", since);
        // An expression lambda: its calls stand in a container of their own.
        return named.query(RECENT_CUSTOMERS, params,
            (rs, row) -> new Customer(rs.getLong("id"), rs.getString("email")));
    }

    public List<Long> customersOf(List<Long> orderIds) {
        return orderIds.stream()
            .map(id -> jdbc.queryForObject("SELECT customer_id FROM orders WHERE id = ?", Long.class, id))
            .toList();
    }

    public void changeQuantity(long orderId, String sku, int qty) {
        this.jdbc.update("UPDATE order_items SET quantity = ? WHERE order_id = ? AND sku = ?", qty, orderId, sku);
    }

    public void dropStaleCarts() {
        jdbc.execute("DELETE FROM carts WHERE updated_at < now() - interval '30 days'");
    }
}
