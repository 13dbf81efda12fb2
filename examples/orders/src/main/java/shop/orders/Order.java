package shop.orders;

/** The JPA entity of an order (mapping annotations left out). */
public class Order {
    long id;
    String status;
}
