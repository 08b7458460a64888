/*
 * Numbers the members in id order and finds a number again by id through an open-addressing hash
 * table. Loading packs the ids into one string, then fills the table from it. A lookup takes two
 * steps: first_match finds where a hash starts and prefetches that id's bytes, and find_from
 * carries on from there, comparing the ids themselves.
 */
#include "finance/visit_members.hpp"

namespace finance {

bool VisitMembers::load(db::Conn* c, bool with_names) {
    db::Stmt all(c, with_names ? "SELECT id, full_name, phone_number FROM members ORDER BY id"
                               : "SELECT id FROM members ORDER BY id");
    sqlite3_stmt* r = all.raw();
    while (all.step()) {
        const int t = sqlite3_column_type(r, 0);
        if (t == SQLITE_NULL) continue;   // an id no visit can name
        // The size limit keeps number + 1 within the slot's 32 bits.
        if (t != SQLITE_TEXT || starts_.size() == UINT32_MAX - 1) return false;
        if (with_names && (sqlite3_column_type(r, 1) != SQLITE_TEXT || sqlite3_column_type(r, 2) != SQLITE_TEXT))
            return false;
        starts_.push_back(bytes_.size());
        bytes_.append(reinterpret_cast<const char*>(sqlite3_column_text(r, 0)), size_t(sqlite3_column_bytes(r, 0)));
        if (with_names) {
            names_.push_back(all.text(1));
            phones_.push_back(all.text(2));
        }
    }
    // A power of two lets a mask stand in for modulo. At least half the slots stay free, so a
    // probe always meets an empty one and stops; 50,000 members get 131,072 slots.
    size_t n = 16;
    while (n < 2 * starts_.size()) n *= 2;
    slots_.assign(n, Slot{});
    for (size_t i = 0; i < starts_.size(); ++i) {
        const uint64_t h = hash(id(i));
        size_t at = h & (n - 1);
        while (slots_[at].number1 != 0) at = (at + 1) & (n - 1);
        const std::string_view key = id(i);
        slots_[at] = Slot{h, starts_[i], uint32_t(key.size()), uint32_t(i + 1)};
    }
    return true;
}

size_t VisitMembers::first_match(uint64_t h) const {
    const size_t mask = slots_.size() - 1;
    for (size_t at = h & mask; slots_[at].number1 != 0; at = (at + 1) & mask)
        if (slots_[at].hash == h) {
            __builtin_prefetch(bytes_.data() + slots_[at].start);
            return at;
        }
    return NONE;
}

size_t VisitMembers::find_from(std::string_view key, uint64_t h, size_t at) const {
    if (at == NONE) return NONE;
    const size_t mask = slots_.size() - 1;
    // Different ids can share a hash, so a mismatch moves on until a free slot proves the id
    // absent.
    for (; slots_[at].number1 != 0; at = (at + 1) & mask) {
        const Slot& s = slots_[at];
        if (s.hash == h && std::string_view(bytes_).substr(s.start, s.len) == key) return s.number1 - 1;
    }
    return NONE;
}

}  // namespace finance
