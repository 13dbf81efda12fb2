package shop.orders;

import jakarta.persistence.Entity;
import jakarta.persistence.Id;
import jakarta.persistence.JoinTable;
import jakarta.persistence.ManyToMany;
import jakarta.persistence.NamedQuery;
import jakarta.persistence.OneToMany;
import jakarta.persistence.Table;
import java.util.List;
import java.util.Set;

@Entity(name = "Order")
@Table(name = "orders")
@NamedQuery(name = "Order.open", query = "SELECT o FROM Order o WHERE o.status = 'OPEN'")
public class OrderEntity {
    @Id
    private Long id;
    private String status;

    @OneToMany(mappedBy = "order")
    private List<OrderItemEntity> items;

    @ManyToMany
    @JoinTable(name = "order_coupons")
    private Set<Coupon> coupons;
}
