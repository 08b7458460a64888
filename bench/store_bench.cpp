// Shop and day-pass commands on the large gym (large_gym_store.hpp), through the
// dispatcher beside the bare SQL each needs, with reply sizes:
//   - checkout (1,000 sequential sales of 3-5 lines by members with points): median and
//     p99 per sale; refund_order and add_day_pass per call;
//   - get_products (after every sale and by the alerts panel);
//   - get_inventory_report and get_orders over a month and a year, get_day_passes over a
//     month, get_day_pass_report over a year.
#include <algorithm>
#include <chrono>
#include <vector>

#include <benchmark/benchmark.h>

#include "daypass/daypass.hpp"
#include "large_gym_store.hpp"
#include "store/store.hpp"

namespace {

using bench::bare;
using bench::LargeGym;
using bench::store_gym;

// Fixed spans of 30 and 365 days, not calendar months or years.
constexpr int64_t MONTH = 30 * db::DAY_MS;
constexpr int64_t YEAR = 365 * db::DAY_MS;

// Per-call latencies of a fixed number of calls, reported as median and p99.
struct Latencies {
    // One entry per timed call, in call order until report sorts them in place.
    std::vector<double> ms;
    void report(benchmark::State& s) {
        if (ms.empty()) return;
        std::sort(ms.begin(), ms.end());
        // With an even count this is the upper of the two middle values: 1,000 samples give index
        // 500, the 501st smallest.
        s.counters["median_ms"] = ms[ms.size() / 2];
        // For 1,000 samples the index is 990, so nine calls were slower than or equal to the one
        // shown. A single sample gives index 0, the same value as the median.
        s.counters["p99_ms"] = ms[std::min(ms.size() - 1, ms.size() * 99 / 100)];
    }
};

// Times one call with the steady clock, which does not jump when the system time is changed. The
// callable's result is dropped, so callers store what they need through a captured reference.
template <class F>
double timed_ms(F&& f) {
    auto t0 = std::chrono::steady_clock::now();
    f();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
}

// The n-th benchmark cart: 3 to 5 active products, bought by a member with points.
Json cart(int n) {
    // The cart depends on n alone, so both checkout benchmarks sell the same sequence of carts.
    // For n = 4 there are 3 + 4 % 3 = 4 lines, with products 28, 129, 230 and 331 before the wrap
    // at PRODUCTS, in quantities 1, 2, 1 and 2.
    Json items = Json::array();
    int lines = 3 + n % 3;
    for (int k = 0; k < lines; ++k) {
        int p = (n * 7 + k * 101) % bench::PRODUCTS;
        // Steps to the next product, for example from 24 to 25. The modulo keeps the number inside
        // the catalogue when the last product is an archived one.
        if (p % 25 == 24) p = (p + 1) % bench::PRODUCTS;   // archived ones can't be sold
        items.push_back({{"productId", bench::product_id(p)}, {"quantity", 1 + k % 2}});
    }
    // Members are taken in turn from the first MEMBERS_WITH_POINTS, because the cart spends 20
    // points and the buyer needs a balance for that.
    return {{"memberId", LargeGym::member_id(n % bench::MEMBERS_WITH_POINTS)},
            {"items", items},
            {"discount", 5},
            {"loyaltyPointsToUse", 20},
            {"paymentMethod", n % 2 ? "card" : "cash"}};
}

void BM_Checkout(benchmark::State& s) {
    auto& g = store_gym();
    Latencies lat;
    size_t size = 0;
    int n = 0;
    for (auto _ : s) {
        // The cart is built outside timed_ms, so median_ms and p99_ms cover the dispatcher call
        // alone, while the framework's own time per iteration includes the building.
        Json req = cart(n++);
        std::string reply;
        lat.ms.push_back(timed_ms([&] { reply = g.call("checkout", {{"req", req}}); }));
        size = reply.size();
    }
    lat.report(s);
    s.counters["reply_B"] = double(size);
}
// The same sale's statements, bound by hand, with the audit row after the commit.
void BM_Checkout_BareSql(benchmark::State& s) {
    auto& g = store_gym();
    db::Conn* c = g.conn();
    Latencies lat;
    int n = 0;
    for (auto _ : s) {
        Json req = cart(n++);
        lat.ms.push_back(timed_ms([&] {
            // Read once, so the order, its stock movements and its payment carry the same time.
            int64_t now = db::now_ms();
            // n has already been incremented here, so the first id ends in "-1". The suffix keeps
            // ids apart when two sales fall in the same millisecond.
            std::string id = "ORD-X" + std::to_string(now) + "-" + std::to_string(n);
            // This and the reads below are run for their cost: their results are not used, and the
            // order is written with fixed amounts.
            db::q_i64(c, "SELECT value FROM settings WHERE key = 'tax_percent'");
            db::exec_batch(c, "BEGIN");
            db::q_i64(c, "SELECT 1 FROM orders WHERE id = ?1", {id});
            for (const auto& it : req["items"])
                bare(c, "SELECT name, price, cost_price, stock_quantity, tax_applicable, active FROM products WHERE id = ?1",
                     {it["productId"].get<std::string>()});
            std::string mid = req["memberId"];
            bare(c, "SELECT full_name FROM members WHERE id = ?1", {mid});
            bare(c, "SELECT total_loyalty_points FROM members WHERE id = ?1", {mid});
            db::exec(c,
                     "INSERT INTO orders (id, member_id, total_amount, tax_amount, discount_amount, "
                     "loyalty_points_earned, loyalty_points_spent, payment_status, created_at, subtotal, cost_total, "
                     "payment_method, user_id) VALUES (?1, ?2, 100, 0, 5, 9, 20, 'completed', ?3, 100, 60, 'cash', 'u')",
                     {id, mid, now});
            // Each line takes three writes: the order line, the stock decrease and a movement with
            // the negative quantity. A cart of five lines therefore costs fifteen statements here.
            for (const auto& it : req["items"]) {
                std::string pid = it["productId"];
                int64_t q = it["quantity"];
                db::exec(c,
                         "INSERT INTO order_items (order_id, product_id, quantity, unit_price, unit_cost, product_name) "
                         "VALUES (?1, ?2, ?3, 10, 6, 'x')",
                         {id, pid, q});
                db::exec(c, "UPDATE products SET stock_quantity = stock_quantity - ?1 WHERE id = ?2", {q, pid});
                db::exec(c,
                         "INSERT INTO stock_movements (product_id, change, reason, unit_cost, ref_id, user_id, created_at) "
                         "VALUES (?1, ?2, 'sale', 6, ?3, 'u', ?4)",
                         {pid, -q, id, now});
            }
            // The net change is 9 - 20 = -11 points and MAX stops at zero: a balance of 100
            // becomes 89, and a balance of 5 becomes 0.
            db::exec(c, "UPDATE members SET total_loyalty_points = MAX(0, total_loyalty_points + 9 - 20) WHERE id = ?1",
                     {mid});
            // Still inside the transaction, so the payment is committed together with the order,
            // its lines and the stock changes.
            db::record_payment(c, mid, std::string("x"), "pos", 100, "cash", std::nullopt, id, std::nullopt, now);
            db::exec_batch(c, "COMMIT");
            db::log_audit(c, std::nullopt, "checkout", "pos", id, std::string("100"));
        }));
    }
    lat.report(s);
}

void BM_RefundOrder(benchmark::State& s) {
    auto& g = store_gym();
    // The orders are chosen before the timing starts. The ORD-S pattern leaves out the ORD-X
    // orders that the bare checkout writes, and the limit of 2,000 is well above the 500
    // iterations registered below.
    auto ids = db::collect<std::string>(g.conn(),
                                        "SELECT id FROM orders WHERE payment_status = 'completed' AND id LIKE 'ORD-S%' "
                                        "ORDER BY id LIMIT 2000",
                                        {}, [](const db::Stmt& st) { return st.text(0); });
    Latencies lat;
    size_t i = 0;
    for (auto _ : s) {
        // Each id is handed out once, since a refund changes the order it is given. Running out
        // ends the benchmark with an error instead of timing calls on used orders.
        if (i >= ids.size()) {
            s.SkipWithError("no completed orders left");
            break;
        }
        const std::string& id = ids[i++];
        lat.ms.push_back(timed_ms([&] { g.call("refund_order", {{"orderId", id}, {"reason", "bench"}}); }));
    }
    lat.report(s);
}

void BM_AddDayPass(benchmark::State& s) {
    auto& g = store_gym();
    Latencies lat;
    int n = 0;
    for (auto _ : s) {
        // Name and phone change with n, so the passes belong to different visitors: the first
        // phone is 01552000000, the next 01552000001.
        Json pass = {{"fullName", "Bench visitor " + std::to_string(n)},
                     {"phone", "0155" + std::to_string(2'000'000 + n)},
                     {"visitDate", db::today_str()},
                     {"notes", "first visit"}};
        ++n;
        lat.ms.push_back(timed_ms([&] { g.call("add_day_pass", {{"pass", pass}}); }));
    }
    lat.report(s);
}

// Shared loop of the read benchmarks. The callable runs one complete read and returns a size, and
// the last size is reported in thousands. The framework's time per iteration is the result here,
// so anything done inside the callable counts and set-up belongs before the call.
template <class F>
void read_bench(benchmark::State& s, F&& f) {
    size_t size = 0;
    for (auto _ : s) {
        size = f();
        benchmark::DoNotOptimize(size);
    }
    s.counters["reply_KB"] = double(size) / 1e3;
}

void BM_GetProducts(benchmark::State& s) {
    auto& g = store_gym();
    read_bench(s, [&] { return g.call("get_products", Json::object()).size(); });
}
void BM_GetProducts_BareSql(benchmark::State& s) {
    auto& g = store_gym();
    // The cutoff is computed inside the loop, so the 30-day window moves along with the clock.
    // Sales are summed per product before the join, which leaves one row per product, and products
    // without sales show 0 through COALESCE.
    read_bench(s, [&] {
        return bare(g.conn(),
                    "SELECT p.id, p.name, p.category, p.price, p.cost_price, p.stock_quantity, p.min_stock_alert, "
                    "p.tax_applicable, p.loyalty_points, p.barcode, p.active, p.created_at, COALESCE(s.qty, 0) "
                    "FROM products p LEFT JOIN (SELECT oi.product_id, SUM(oi.quantity) AS qty FROM orders o "
                    "JOIN order_items oi ON oi.order_id = o.id WHERE o.created_at >= ?1 AND o.payment_status = 'completed' "
                    "GROUP BY oi.product_id) s ON s.product_id = p.id ORDER BY p.active DESC, p.name ASC",
                    {db::now_ms() - MONTH});
    });
}

// Sales and stock movements are grouped per product in separate subqueries before they are joined.
// Joined directly, a product with 3 sale lines and 2 restocks would give 6 rows and inflate both
// sums. Damage is stored as a negative change and shown positive, so -4 counts as 4. money_sum is
// not built into SQLite and must be registered on the connection.
const char* const INVENTORY_SQL =
    "SELECT p.id, p.name, p.category, p.stock_quantity, p.min_stock_alert, p.price, p.cost_price, "
    "COALESCE(s.qty, 0) AS sold, COALESCE(s.amount, 0), COALESCE(s.cost, 0), COALESCE(m.restocked, 0), "
    "COALESCE(m.damaged, 0), p.active FROM products p "
    "LEFT JOIN (SELECT oi.product_id, SUM(oi.quantity) AS qty, money_sum(oi.quantity * oi.unit_price) AS amount, "
    "money_sum(oi.quantity * oi.unit_cost) AS cost FROM orders o JOIN order_items oi ON oi.order_id = o.id "
    "WHERE o.created_at >= ?1 AND o.created_at < ?2 AND o.payment_status = 'completed' "
    "GROUP BY oi.product_id) s ON s.product_id = p.id "
    "LEFT JOIN (SELECT product_id, SUM(CASE WHEN reason = 'restock' THEN change ELSE 0 END) AS restocked, "
    "-SUM(CASE WHEN reason = 'damage' THEN change ELSE 0 END) AS damaged FROM stock_movements "
    "WHERE created_at >= ?1 AND created_at < ?2 AND reason IN ('restock', 'damage') "
    "GROUP BY product_id) m ON m.product_id = p.id ORDER BY sold DESC, p.name ASC";

void inventory(benchmark::State& s, int64_t span) {
    auto& g = store_gym();
    // The range includes from and excludes to, so the extra millisecond takes in rows stamped
    // right now. It is fixed before the loop, so the iterations all ask for the same period.
    int64_t to = db::now_ms() + 1;
    read_bench(s, [&] { return g.call("get_inventory_report", {{"from", to - span}, {"to", to}}).size(); });
}
void inventory_bare(benchmark::State& s, int64_t span) {
    auto& g = store_gym();
    int64_t to = db::now_ms() + 1;
    read_bench(s, [&] {
        size_t b = bare(g.conn(), INVENTORY_SQL, {to - span, to});
        // The two order counts are added to the figure from bare, so reply_KB of this variant is
        // not purely a size; the times are what to compare with the dispatcher's run.
        b += size_t(db::q_i64(g.conn(),
                              "SELECT COUNT(*) FROM orders WHERE created_at >= ?1 AND created_at < ?2 "
                              "AND payment_status = 'completed'",
                              {to - span, to}));
        b += size_t(db::q_i64(g.conn(),
                              "SELECT COUNT(*) FROM orders WHERE created_at >= ?1 AND created_at < ?2 "
                              "AND payment_status = 'refunded'",
                              {to - span, to}));
        return b;
    });
}
void BM_InventoryReport_Month(benchmark::State& s) { inventory(s, MONTH); }
void BM_InventoryReport_Month_BareSql(benchmark::State& s) { inventory_bare(s, MONTH); }
void BM_InventoryReport_Year(benchmark::State& s) { inventory(s, YEAR); }
void BM_InventoryReport_Year_BareSql(benchmark::State& s) { inventory_bare(s, YEAR); }

void orders(benchmark::State& s, int64_t span) {
    auto& g = store_gym();
    int64_t to = db::now_ms() + 1;
    read_bench(s, [&] { return g.call("get_orders", {{"from", to - span}, {"to", to}}).size(); });
}
// The orders of the period up to the cap, and the lines of the listed orders.
void orders_bare(benchmark::State& s, int64_t span) {
    auto& g = store_gym();
    int64_t to = db::now_ms() + 1;
    read_bench(s, [&] {
        size_t b = bare(g.conn(),
                        std::string(store::ORDER_SELECT) +
                            " WHERE o.created_at >= ?1 AND o.created_at < ?2 ORDER BY o.created_at DESC LIMIT 5000",
                        {to - span, to});
        // Finds the time of the oldest order that the capped list still shows. With 12,000 orders
        // in the period it is the time of the 5,000th newest, and with fewer than 5,000 it is that
        // of the earliest one.
        int64_t oldest = db::q_i64(g.conn(),
                                   "SELECT MIN(created_at) FROM (SELECT created_at FROM orders WHERE created_at >= ?1 "
                                   "AND created_at < ?2 ORDER BY created_at DESC LIMIT 5000)",
                                   {to - span, to});
        // Starting at oldest skips the lines of orders beyond the cap. Orders sharing exactly that
        // time are read as well, even if the cap left them out. The left join keeps lines whose
        // product is gone, and the name stored with the sale wins over the current one.
        b += bare(g.conn(),
                  "SELECT oi.order_id, oi.product_id, COALESCE(oi.product_name, p.name), oi.quantity, oi.unit_price, "
                  "oi.unit_cost FROM order_items oi JOIN orders o ON o.id = oi.order_id "
                  "LEFT JOIN products p ON p.id = oi.product_id WHERE o.created_at >= ?1 AND o.created_at < ?2 "
                  "ORDER BY oi.id",
                  {oldest, to});
        return b;
    });
}
void BM_GetOrders_Month(benchmark::State& s) { orders(s, MONTH); }
void BM_GetOrders_Month_BareSql(benchmark::State& s) { orders_bare(s, MONTH); }
void BM_GetOrders_Year(benchmark::State& s) { orders(s, YEAR); }
void BM_GetOrders_Year_BareSql(benchmark::State& s) { orders_bare(s, YEAR); }

// Gives the first day of a period as text. Dates written year-month-day sort as text in calendar
// order, which the visit_date comparisons rely on. Both ends are included there, unlike the
// millisecond ranges above, so a month can cover 31 dates: today and the 30 before it.
std::string date_ago(int64_t span) { return db::local_date_str(db::now_ms() - span, 120); }

void BM_GetDayPasses_Month(benchmark::State& s) {
    auto& g = store_gym();
    std::string from = date_ago(MONTH), to = db::today_str();
    read_bench(s, [&] { return g.call("get_day_passes", {{"from", from}, {"to", to}}).size(); });
}
void BM_GetDayPasses_Month_BareSql(benchmark::State& s) {
    auto& g = store_gym();
    std::string from = date_ago(MONTH), to = db::today_str();
    // The pattern "%%" matches any text, so the search removes no named visitor, but the LIKE
    // condition stays part of the measured query.
    read_bench(s, [&] {
        return bare(g.conn(),
                    std::string(daypass::PASS_SELECT) +
                        " WHERE d.visit_date >= ?1 AND d.visit_date <= ?2 AND (d.full_name LIKE ?3 OR "
                        "COALESCE(d.phone, '') LIKE ?3) ORDER BY d.visit_date DESC, d.created_at DESC LIMIT 2000",
                    {from, to, std::string("%%")});
    });
}

void BM_DayPassReport_Year(benchmark::State& s) {
    auto& g = store_gym();
    std::string from = date_ago(YEAR), to = db::today_str();
    read_bench(s, [&] { return g.call("get_day_pass_report", {{"from", from}, {"to", to}}).size(); });
}
void BM_DayPassReport_Year_BareSql(benchmark::State& s) {
    auto& g = store_gym();
    std::string from = date_ago(YEAR), to = db::today_str();
    // Shared by the four statements below, so they must all call the table d and take the two
    // dates as their first parameters. The leading space separates it from the text in front.
    const std::string where = " WHERE d.visit_date >= ?1 AND d.visit_date <= ?2";
    read_bench(s, [&] {
        db::Params ps{from, to};
        size_t b = bare(g.conn(), std::string(daypass::PASS_SELECT) + where + " ORDER BY d.visit_date DESC, d.created_at DESC", ps);
        b += bare(g.conn(), "SELECT d.visit_date, COUNT(*), SUM(d.price) FROM day_passes d" + where +
                                " GROUP BY d.visit_date ORDER BY d.visit_date", ps);
        b += bare(g.conn(), "SELECT d.method, COUNT(*), SUM(d.price) FROM day_passes d" + where + " GROUP BY d.method", ps);
        // Groups visits by visitor: by phone when there is one, otherwise by name. The prefixes
        // keep a name apart from a phone with the same text. Visits by "Mona" and "Mona S." with
        // one phone form a single group with n = 2, shown as "Mona S." because MAX picks the later
        // text.
        b += bare(g.conn(),
                  "SELECT MAX(d.full_name), MAX(d.phone), MAX(d.gender), COUNT(*) AS n, SUM(d.price) AS total, "
                  "MIN(d.visit_date), MAX(d.visit_date), MAX(d.member_id) FROM day_passes d" + where +
                      " GROUP BY CASE WHEN d.phone IS NULL OR d.phone = '' THEN 'n:' || d.full_name ELSE 'p:' || d.phone "
                      "END ORDER BY n DESC, total DESC",
                  ps);
        return b;
    });
}

// The writing benchmarks have fixed iteration counts, so the number of rows they add does not
// depend on the machine's speed. Benchmarks run in the order they are registered, so the reads
// below come after these writes.
BENCHMARK(BM_Checkout)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(BM_Checkout_BareSql)->Unit(benchmark::kMillisecond)->Iterations(1000);
BENCHMARK(BM_RefundOrder)->Unit(benchmark::kMillisecond)->Iterations(500);
BENCHMARK(BM_AddDayPass)->Unit(benchmark::kMillisecond)->Iterations(500);
// The reads leave the data as it is, so the framework may choose how often to repeat them.
BENCHMARK(BM_GetProducts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetProducts_BareSql)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InventoryReport_Month)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InventoryReport_Month_BareSql)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InventoryReport_Year)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_InventoryReport_Year_BareSql)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetOrders_Month)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetOrders_Month_BareSql)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetOrders_Year)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetOrders_Year_BareSql)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetDayPasses_Month)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetDayPasses_Month_BareSql)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayPassReport_Year)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DayPassReport_Year_BareSql)->Unit(benchmark::kMillisecond);

}  // namespace
