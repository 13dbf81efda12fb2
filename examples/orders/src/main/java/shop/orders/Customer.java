package shop.orders;

/** A customer as the reports show it. */
public record Customer(long id, String email) {
}
