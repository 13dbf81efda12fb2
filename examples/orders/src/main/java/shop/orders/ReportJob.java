package shop.orders;

import java.sql.Connection;
import java.sql.ResultSet;
import java.sql.SQLException;
import java.sql.Statement;

/** A report whose filter is built at run time, and one over stock. */
public class ReportJob {
    public String filtered(Connection connection, String filter) throws SQLException {
        StringBuilder sql = new StringBuilder("SELECT id FROM orders WHERE ");
        sql.append(filter);
        try (Statement statement = connection.createStatement();
             ResultSet rows = statement.executeQuery(sql.toString())) {
            return rows.next() ? rows.getString(1) : null;
        }
    }

    public boolean anyShipped(Connection connection) throws SQLException {
        // The receiver is the result of a chained call: Connection.createStatement gives a Statement.
        return connection.createStatement().executeQuery("SELECT 1 FROM shipments LIMIT 1").next();
    }

    public void lowStock(Connection connection) throws SQLException {
        // "orders" here is the common table expression, and reported once as the table it reads.
        String sql = """
            WITH orders AS (SELECT * FROM orders WHERE status = 'open')
            SELECT o.id, w.name FROM orders o LEFT JOIN warehouse.stock w ON w.sku = o.sku
            """;
        try (Statement statement = connection.createStatement()) {
            statement.executeQuery(sql);
        }
    }
}
