/*
 * Seeds the shop tables and day passes in one transaction, unless the file already holds the
 * orders. Times are drawn first and sorted, then orders are written in that order, with the hand
 * adjustments due by then slipped in before each one. Every order writes its own row, its lines
 * and one sale movement per line, all sharing the same figures. A user with the address bench@gym
 * must exist beforehand, as the rows are booked to that user.
 */
#pragma once
// The shop and the guests of the large gym (counts at 50,000 members): 500 products, 100,000 orders over the last
// year with 250,000 lines, 300,000 stock movements (one "sale" per line, the rest hand
// adjustments), 30,000 day passes (30% without a phone) and loyalty points on the first
// 2,000 members. Rows go in in time order, as a gym's file grows: the period reads then
// meet the page locality they have in use. Seeded at generation (large_gym.cpp).
#include <algorithm>
#include <random>
#include <vector>
#include <string>

#include "large_gym.hpp"

namespace bench {

inline constexpr int PRODUCTS = 500;
inline const int ORDERS = scaled(100'000);
// Has to equal what the order loop writes, 2.5 lines per order, and must not exceed MOVEMENTS: the
// difference, 50,000 at full size, is the number of hand adjustments.
inline const int ORDER_LINES = scaled(250'000);   // 2 and 3 lines alternately
inline const int MOVEMENTS = scaled(300'000);
inline const int DAY_PASSES = scaled(30'000);
inline const int VISITORS = scaled(12'000);
inline constexpr int MEMBERS_WITH_POINTS = 2'000;

// The number has 13 digits for every i in use, so the ids sort as text in the order of i.
inline std::string product_id(int i) { return "PRD-" + std::to_string(1'600'000'000'000LL + i); }

inline void seed_store(LargeGym& g) {
    db::Conn* c = g.conn();
    // All rows are committed together, so finding the orders means the rest of the shop is there
    // as well.
    if (db::q_i64(c, "SELECT COUNT(*) FROM orders WHERE id LIKE 'ORD-S%'") >= ORDERS) return;
    int64_t now = db::now_ms();
    const int64_t year = 365 * db::DAY_MS;
    std::mt19937_64 rng(7);
    std::string uid = db::query_row<std::string>(c, "SELECT id FROM users WHERE email = 'bench@gym'", {},
                                                 [](const db::Stmt& s) { return s.text(0); });
    db::exec_batch(c, "BEGIN");
    {
        // Stock large enough for every benchmark sale; every 25th product is archived.
        db::Stmt p(c,
                   "INSERT INTO products (id, name, category, price, cost_price, stock_quantity, min_stock_alert, "
                   "tax_applicable, loyalty_points, barcode, active, created_at) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, 1000000, 5, ?6, 0, ?7, ?8, ?9)");
        for (int i = 0; i < PRODUCTS; ++i) {
            int64_t price = 10 + int64_t(rng() % 490);
            p.reset();
            // Cost is 60% of the price, rounded down: a price of 19 costs 11. With i % 25 == 24,
            // 20 of the 500 products are inactive.
            p.bind_all({product_id(i), "Product " + std::to_string(i), "Category " + std::to_string(i % 12), price,
                        price * 6 / 10, int64_t(i % 2), "622" + std::to_string(1'000'000 + i),
                        int64_t(i % 25 == 24 ? 0 : 1), now - year});
            p.exec();
        }
    }
    {
        db::Stmt o(c,
                   "INSERT INTO orders (id, member_id, total_amount, tax_amount, discount_amount, loyalty_points_earned, "
                   "loyalty_points_spent, payment_status, created_at, subtotal, cost_total, payment_method, user_id, "
                   "customer_name, note, refunded_at) VALUES (?1, ?2, ?3, 0, 0, ?4, 0, ?5, ?6, ?3, ?7, ?8, ?9, NULL, NULL, ?10)");
        db::Stmt l(c,
                   "INSERT INTO order_items (order_id, product_id, quantity, unit_price, unit_cost, product_name) "
                   "VALUES (?1, ?2, ?3, ?4, ?5, ?6)");
        db::Stmt m(c,
                   "INSERT INTO stock_movements (product_id, change, reason, unit_cost, note, ref_id, user_id, created_at) "
                   "VALUES (?1, ?2, 'sale', ?3, NULL, ?4, ?5, ?6)");
        db::Stmt adj(c,
                     "INSERT INTO stock_movements (product_id, change, reason, unit_cost, note, user_id, created_at) "
                     "VALUES (?1, ?2, ?3, 30, NULL, ?4, ?5)");
        static const char* const reasons[] = {"restock", "restock", "damage", "adjust", "return_supplier"};
        std::vector<int64_t> sale_at(ORDERS), hand_at(MOVEMENTS - ORDER_LINES);
        // Each time lies within the year ending now, now itself included.
        for (auto& t : sale_at) t = now - int64_t(rng() % year);
        for (auto& t : hand_at) t = now - int64_t(rng() % year);
        std::sort(sale_at.begin(), sale_at.end());
        std::sort(hand_at.begin(), hand_at.end());
        // Position in hand_at, kept between calls of hand_until, so each adjustment is written
        // exactly once.
        size_t h = 0;
        // Hand adjustments up to an instant, in time order between the sales.
        auto hand_until = [&](int64_t until) {
            for (; h < hand_at.size() && hand_at[h] <= until; ++h) {
                const char* why = reasons[h % 5];
                adj.reset();
                // A restock adds 20 pieces; every other reason takes one away.
                adj.bind_all({product_id(int(rng() % PRODUCTS)), int64_t(std::string(why) == "restock" ? 20 : -1),
                              std::string(why), uid, hand_at[h]});
                adj.exec();
            }
        };
        static const char* const methods[] = {"cash", "cash", "cash", "card", "wallet", "instapay"};
        for (int i = 0; i < ORDERS; ++i) {
            std::string id = "ORD-S" + std::to_string(i);
            int64_t at = sale_at[size_t(i)];
            // Comes before the order is written, so stock_movements stays in time order; an
            // adjustment at the same instant goes first.
            hand_until(at);
            int lines = 2 + (i % 2);   // 2 and 3 alternately: 250,000 lines
            int64_t total = 0, cost = 0;
            struct L {
                int product;
                int64_t qty, price;
            } ls[3];
            for (int k = 0; k < lines; ++k) {
                int prod = int(rng() % PRODUCTS);
                int64_t qty = 1 + int64_t(rng() % 3);
                // Derived from the product number, so a product sells at one price throughout,
                // though not necessarily the price in its products row.
                int64_t price = 10 + prod % 490;
                ls[k] = L{prod, qty, price};
                total += qty * price;
                // The unit cost is rounded down before multiplying, as on the lines and movements,
                // so their sum matches cost_total. Three pieces at 19 cost 3 * 11 = 33, where
                // rounding at the end would give 34.
                cost += qty * (price * 6 / 10);
            }
            bool refunded = i % 10 == 9;
            // Of every ten orders the first seven belong to members and the last is refunded, so
            // refunds fall on guest orders only.
            bool member = i % 10 < 7;
            o.reset();
            o.bind_all({id, member ? db::Param(LargeGym::member_id(int(rng() % MEMBERS))) : db::Param(nullptr), total,
                        member ? total / 10 : 0, std::string(refunded ? "refunded" : "completed"), at, cost,
                        std::string(methods[i % 6]), uid,
                        refunded ? db::Param(at + 3'600'000) : db::Param(nullptr)});
            o.exec();
            // The lines come after the order row because its total and cost had to be summed
            // first; refunded orders get lines and sale movements like the others.
            for (int k = 0; k < lines; ++k) {
                l.reset();
                l.bind_all({id, product_id(ls[k].product), ls[k].qty, ls[k].price, ls[k].price * 6 / 10,
                            "Product " + std::to_string(ls[k].product)});
                l.exec();
                m.reset();
                m.bind_all({product_id(ls[k].product), -ls[k].qty, ls[k].price * 6 / 10, id, uid, at});
                m.exec();
            }
        }
        // Writes the adjustments later than the last order, which the loop never reaches.
        hand_until(now);
    }
    {
        // Visitors come back: 12,000 distinct phones and names over 30,000 passes (at 50,000 members).
        db::Stmt d(c,
                   "INSERT INTO day_passes (id, full_name, phone, gender, price, method, visit_date, notes, member_id, "
                   "user_id, created_at) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, NULL, ?8, ?9, ?10)");
        std::vector<int64_t> pass_at(DAY_PASSES);
        for (auto& t : pass_at) t = now - int64_t(rng() % year);
        std::sort(pass_at.begin(), pass_at.end());
        for (int i = 0; i < DAY_PASSES; ++i) {
            // Name, phone, gender and member link all follow from this number, so repeat visits
            // agree: visitor 42 is always "Visitor 42", with phone 01221000042 when one is given.
            int visitor = int(rng() % uint64_t(VISITORS));
            int64_t at = pass_at[size_t(i)];
            d.reset();
            // The missing phone depends on the pass, not the visitor, so one person can appear
            // both with and without it. Every 20th visitor is linked to the member of the same
            // number, which needs VISITORS to stay within MEMBERS.
            d.bind_all({db::new_id(), "Visitor " + std::to_string(visitor),
                        i % 10 < 3 ? db::Param(nullptr) : db::Param("0122" + std::to_string(1'000'000 + visitor)),
                        std::string(visitor % 3 ? "male" : "female"), int64_t(50 + rng() % 3 * 10),
                        std::string(i % 4 ? "cash" : "card"), db::local_date_str(at, 120),
                        visitor % 20 == 0 ? db::Param(LargeGym::member_id(visitor)) : db::Param(nullptr), uid, at});
            d.exec();
        }
    }
    // substr counts from 1, so the id is read as a number from its eighth character on.
    db::exec(c, "UPDATE members SET total_loyalty_points = 500 WHERE CAST(substr(id, 8) AS INTEGER) < ?1",
             {int64_t(MEMBERS_WITH_POINTS)});
    db::exec_batch(c, "COMMIT");
}

// Seeds nothing itself; it returns the shared gym as it is.
inline LargeGym& store_gym() { return gym(); }

}  // namespace bench
