// Message-log row reader.
#include "messaging/log.hpp"

namespace messaging {

MessageLog map_log(const db::Stmt& st) {
    MessageLog r;
    r.id = st.i64(0);
    r.memberId = st.opt_text(1);
    r.memberName = st.opt_text(2);
    r.phone = st.opt_text(3);
    r.templateTitle = st.opt_text(4);
    r.body = st.text(5);
    r.userName = st.opt_text(6);
    r.createdAt = st.i64(7);
    return r;
}

}  // namespace messaging
