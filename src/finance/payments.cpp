// Payment row reader.
#include "finance/payments.hpp"

namespace finance {

// Reads by position: indexes 0 to 10 follow the column order of PAYMENT_SELECT, so a column
// inserted midway shifts every index after it.
PaymentRow map_payment(const db::Stmt& st) {
    PaymentRow r;
    r.id = st.text(0);
    r.memberId = st.opt_text(1);
    r.memberName = st.opt_text(2);
    r.kind = st.text(3);
    r.amount = st.i64(4);
    r.method = st.text(5);
    r.note = st.opt_text(6);
    r.refId = st.opt_text(7);
    r.userId = st.opt_text(8);
    r.userName = st.opt_text(9);
    r.createdAt = st.i64(10);
    return r;
}

}  // namespace finance
