// The module seeders of the large gym, run at every fresh generation, and the face-print
// variants.
#include "large_gym_engagement.hpp"
#include "large_gym_features.hpp"
#include "large_gym_finance.hpp"
#include "large_gym_store.hpp"

namespace bench {

void seed_modules(LargeGym& g) {
    FinanceGym::seed(g);
    seed_store(g);
    seed_engagement(g);
    seed_features(g);
}

void check_marker(db::Conn* c, const fs::path& file) {
    const std::string marker = db::get_setting(c, GENERATED_MARKER).value_or("");
    if (marker.empty())
        throw std::runtime_error(file.string() + " was not made by this generator (or not to the end): delete it");
    // The first generators wrote a time there, and made 50,000 members only.
    const int made = marker.ends_with(" members") ? std::atoi(marker.c_str()) : 50'000;
    if (made != MEMBERS)
        throw std::runtime_error(file.string() + " holds a gym of " + std::to_string(made) + " members, not " +
                                 std::to_string(MEMBERS) + " (GYM_BENCH_MEMBERS): give each size a file of its own");
}

void LargeGym::set_face_prints_for_all(bool all) {
    db::Conn* c = conn();
    db::exec_batch(c, "BEGIN");
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic push
// GCC 12 misreads libstdc++'s string + literal as copying past the string's inline buffer.
#pragma GCC diagnostic ignored "-Warray-bounds"
#pragma GCC diagnostic ignored "-Wstringop-overflow"
#endif
    if (!all)
        db::exec(c, std::string("UPDATE members SET face_descriptor = NULL WHERE face_descriptor IS NOT NULL AND NOT (") +
                        EVERY_FIFTH + ")");
    auto missing = db::collect<int64_t>(
        c,
        std::string("SELECT CAST(substr(id, 8) AS INTEGER) FROM members WHERE face_descriptor IS NULL "
                    "AND id LIKE '17%' AND (?1 OR ") + EVERY_FIFTH + ")",
        {int64_t(all)}, [](const db::Stmt& s) { return s.i64(0); });
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC diagnostic pop
#endif
    db::Stmt u(c, "UPDATE members SET face_descriptor = ?1 WHERE id = ?2");
    for (int64_t i : missing) {
        u.reset();
        u.bind_all({face_print(int(i)), member_id(int(i))});
        u.exec();
    }
    db::exec_batch(c, "COMMIT");
}

}  // namespace bench
