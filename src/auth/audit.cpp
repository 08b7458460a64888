// The audit-log reader.
#include <algorithm>

#include "auth/auth.hpp"
#include "db/db.hpp"
#include "state/app_state.hpp"

namespace auth {

// Returns the newest entries first. The result of require is not tested, so a refusal can stop the
// query only by throwing.
std::vector<AuditRow> get_audit_logs(AppState& state, const std::string& token,
                                     const std::optional<int64_t>& limit) {
    Ctx c = ctx(state, token);
    c.require("audit", "view");
    // SQLite reads a negative LIMIT as no limit, hence the lower bound: -5 becomes 1, 9000 becomes
    // 5000, and an absent limit gives 300.
    int64_t n = limit ? std::clamp<int64_t>(*limit, 1, 5000) : 300;
    // The LEFT JOIN keeps entries whose user is missing; their userName stays empty.
    return db::collect<AuditRow>(
        c.conn(),
        "SELECT a.id, a.user_id, u.full_name, a.action, a.resource_type, a.resource_id, a.details, a.timestamp\n"
        "FROM audit_logs a LEFT JOIN users u ON u.id = a.user_id\n"
        "ORDER BY a.timestamp DESC LIMIT ?1",
        {n}, [](db::Stmt& st) {
            // Column numbers follow the SELECT order, so change both together.
            AuditRow r;
            r.id = st.i64(0);
            r.userId = st.opt_text(1);
            r.userName = st.opt_text(2);
            r.action = st.text(3);
            r.resourceType = st.text(4);
            r.resourceId = st.opt_text(5);
            r.details = st.opt_text(6);
            r.timestamp = st.i64(7);
            return r;
        });
}

}  // namespace auth
