package shop.orders;

import java.util.List;
import org.apache.ibatis.annotations.Insert;
import org.apache.ibatis.annotations.Param;
import org.apache.ibatis.annotations.Select;
import org.apache.ibatis.annotations.SelectProvider;

// The MyBatis mapper of OrderMapper.xml: the statements that need no dynamic tags live here.
public interface OrderMapper {
    String ORDER_COLUMNS = "o.id, o.customer_id, o.status, o.total";

    @Select({"SELECT " + ORDER_COLUMNS + " FROM orders o",
             "WHERE o.customer_id = #{customerId}"})
    List<OrderEntity> byCustomer(@Param("customerId") long customerId);

    @Insert("INSERT INTO order_events (order_id, kind) VALUES (#{orderId}, #{kind})")
    void recordEvent(@Param("orderId") long orderId, @Param("kind") String kind);

    @SelectProvider(type = OrderSqlProvider.class, method = "overdue")
    List<OrderEntity> overdue(int days);
}
