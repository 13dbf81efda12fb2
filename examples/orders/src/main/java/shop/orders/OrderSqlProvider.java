package shop.orders;

// Builds the SQL of OrderMapper.overdue at run time, which no reader of the source can follow.
public class OrderSqlProvider {
    public String overdue(int days) {
        StringBuilder sql = new StringBuilder("SELECT * FROM orders WHERE status = 'OPEN'");
        if (days > 0) {
            sql.append(" AND created_at < now() - interval '").append(days).append(" days'");
        }
        return sql.toString();
    }
}
