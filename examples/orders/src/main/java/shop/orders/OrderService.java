package shop.orders;

import java.sql.Connection;
import java.sql.DriverManager;
import java.sql.SQLException;
import java.util.List;
import java.util.concurrent.Executor;

import jakarta.persistence.EntityManager;
import org.springframework.jdbc.core.JdbcTemplate;

/** The service: opens its own connection for the nightly job, and asks JPA for reports. */
public class OrderService {
    private final EntityManager em;
    private final Executor executor;
    private final OrderRepository repository;
    private final JdbcTemplate jdbc;

    public OrderService(EntityManager em, Executor executor, OrderRepository repository, JdbcTemplate jdbc) {
        this.em = em;
        this.executor = executor;
        this.repository = repository;
        this.jdbc = jdbc;
    }

    public Connection nightlyConnection(String user, String password) throws SQLException {
        return DriverManager.getConnection("jdbc:postgresql://db.internal/orders", user, password);
    }

    public List<?> openOrders() {
        return em.createQuery("SELECT o FROM Order o WHERE o.status = :status", Order.class)
            .setParameter("status", "open")
            .getResultList();
    }

    public List<?> soldPerProduct() {
        List<?> rows = em.createNativeQuery(
            "SELECT p.sku, sum(i.quantity) FROM order_items i JOIN products p ON p.sku = i.sku GROUP BY p.sku")
            .getResultList();
        return rows;
    }

    public void cleanUpLater() {
        // An anonymous class: its calls stand in a container of their own.
        executor.execute(new Runnable() {
            @Override
            public void run() {
                repository.dropStaleCarts();
                jdbc.update("DELETE FROM sessions WHERE expires_at < now()");
            }
        });
    }
}
