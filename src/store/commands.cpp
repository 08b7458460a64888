// Command rows of the store module.
#include "dispatch/modules.hpp"
#include "store/store.hpp"

// Each row ties a command name to a function of this module, followed by its argument keys in the
// order of the parameters after AppState. When a signature changes, its row must change with it.
void store::add_commands(std::vector<dispatch::Command>& t) {
    using dispatch::cmd;
    // Products and stock.
    t.push_back(cmd<&get_products>("get_products", "token").reads());
    t.push_back(cmd<&add_product>("add_product", "token", "product"));
    t.push_back(cmd<&update_product>("update_product", "token", "product"));
    t.push_back(cmd<&delete_product>("delete_product", "token", "id"));
    t.push_back(cmd<&adjust_stock>("adjust_stock", "token", "productId", "change", "reason", "unitCost", "note"));
    // The sale, orders and refunds.
    t.push_back(cmd<&checkout>("checkout", "token", "req"));
    // The rows marked with reads() are the ones whose functions only select.
    t.push_back(cmd<&get_orders>("get_orders", "token", "from", "to").reads());
    t.push_back(cmd<&refund_order>("refund_order", "token", "orderId", "reason"));
    // Stock reports.
    t.push_back(cmd<&get_stock_movements>("get_stock_movements", "token", "from", "to", "productId").reads());
    t.push_back(cmd<&get_inventory_report>("get_inventory_report", "token", "from", "to").reads());
}
