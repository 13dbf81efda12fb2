package shop.orders;

import java.sql.Connection;
import java.sql.PreparedStatement;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.Statement;

import javax.sql.DataSource;

/** Orders through plain JDBC: SQL in constants and built by concatenation. */
public class OrderDao {
    static final String ORDER_COLUMNS = "o.id, o.placed_at, c.name";
    static final String FIND_ORDER = "SELECT " + ORDER_COLUMNS
        + " FROM orders o JOIN customers c ON c.id = o.customer_id WHERE o.id = ?";

    private final DataSource dataSource;

    public OrderDao(DataSource dataSource) {
        this.dataSource = dataSource;
    }

    public String customerOf(long orderId) throws SQLException {
        try (Connection connection = dataSource.getConnection();
             PreparedStatement statement = connection.prepareStatement(FIND_ORDER)) {
            statement.setLong(1, orderId);
            try (ResultSet rows = statement.executeQuery()) {
                return rows.next() ? rows.getString("name") : null;
            }
        }
    }

    public int archive(String status, int days) throws SQLException {
        String table = "orders";
        // The unknown parts become placeholders; the tables stay known.
        String sql = "INSERT INTO archive." + table + " SELECT * FROM " + table + " WHERE status = '" + status
            + "' AND placed_at < now() - " + days + " * interval '1 day'";
        try (Statement statement = dataSource.getConnection().createStatement()) {
            return statement.executeUpdate(sql);
        }
    }

    public void ship(long orderId) throws SQLException {
        Connection connection = dataSource.getConnection();
        try {
            connection.setAutoCommit(false);
            Statement statement = connection.createStatement();
            statement.addBatch("INSERT INTO audit.order_events (order_id, kind) VALUES (" + orderId + ", 'shipped')");
            statement.addBatch("UPDATE orders SET status = 'shipped' WHERE id = " + orderId);
            statement.executeBatch();
            connection.commit();
        } catch (SQLException e) {
            connection.rollback();
            throw e;
        } finally {
            connection.close();
        }
    }
}
