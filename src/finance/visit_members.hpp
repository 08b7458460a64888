#pragma once
// Walks over many visits that need each visit's member (a year holds a million visits of
// fifty thousand members): the members are numbered once, in id order, from
// idx_members_id_names, and the visits' member ids are looked up a batch at a time, so
// that the memory of a batch's table slots is asked for together rather than waited on
// one visit after another.
#include <sqlite3.h>

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"

namespace finance {

class VisitMembers {
public:
    static constexpr size_t NONE = SIZE_MAX;

    // Numbers every member, keeping names and phones when asked (once per object). False
    // where an id is neither text nor null, or a name or phone kept is not text: the
    // callers answer such data with their statements.
    bool load(db::Conn* c, bool with_names);
    size_t size() const { return starts_.size(); }
    std::string_view id(size_t n) const {
        const size_t end = n + 1 < starts_.size() ? starts_[n + 1] : bytes_.size();
        return std::string_view(bytes_).substr(starts_[n], end - starts_[n]);
    }
    const std::string& name(size_t n) const { return names_[n]; }
    const std::string& phone(size_t n) const { return phones_[n]; }

    // Steps `visits` (its columns: member id, instant) to the end, calling
    // `each(number, id, instant)` in row order, the number NONE for an id no member has.
    // `ahead(number)` is called for a batch's members before `each` meets them, to ask
    // for the caller's own memory of them. False, stopping there, at a row that is not a
    // text id with an integer instant, or when `each` returns false.
    template <class Ahead, class Each>
    bool walk(db::Stmt& visits, Ahead&& ahead, Each&& each) const {
        sqlite3_stmt* r = visits.raw();
        bool more = true;
        while (more) {
            batch_.clear();
            batch_ids_.clear();
            while (batch_.size() < BATCH && (more = visits.step())) {
                if (sqlite3_column_type(r, 0) != SQLITE_TEXT || sqlite3_column_type(r, 1) != SQLITE_INTEGER)
                    return false;
                std::string_view key(reinterpret_cast<const char*>(sqlite3_column_text(r, 0)),
                                     size_t(sqlite3_column_bytes(r, 0)));
                const uint64_t h = hash(key);
                __builtin_prefetch(&slots_[h & (slots_.size() - 1)]);
                batch_.push_back({batch_ids_.size(), key.size(), h, 0, sqlite3_column_int64(r, 1)});
                batch_ids_.append(key);
            }
            for (Visit& v : batch_) v.slot = first_match(v.hash);
            for (Visit& v : batch_) {
                v.slot = find_from(std::string_view(batch_ids_).substr(v.at, v.len), v.hash, v.slot);
                if (v.slot != NONE) ahead(v.slot);
            }
            for (const Visit& v : batch_)
                if (!each(v.slot, std::string_view(batch_ids_).substr(v.at, v.len), v.instant)) return false;
        }
        return true;
    }

private:
    static constexpr size_t BATCH = 256;
    struct Slot {
        uint64_t hash = 0;
        size_t start = 0;                 // the id in bytes_
        uint32_t len = 0, number1 = 0;    // the member's number + 1; 0 is a free slot
    };
    struct Visit {
        size_t at, len;   // the id in batch_ids_
        uint64_t hash;
        size_t slot;   // its first slot of the hash, then the member's number
        int64_t instant;
    };
    static uint64_t hash(std::string_view s) { return std::hash<std::string_view>{}(s); }
    // The first slot holding the hash (the id it names asked for from memory), or NONE.
    size_t first_match(uint64_t h) const;
    size_t find_from(std::string_view key, uint64_t h, size_t slot) const;

    std::string bytes_;           // the ids, one after another, by number
    std::vector<size_t> starts_;  // by number
    std::vector<std::string> names_, phones_;
    std::vector<Slot> slots_ = std::vector<Slot>(16);   // none loaded: every id is no member's
    mutable std::vector<Visit> batch_;
    mutable std::string batch_ids_;
};

}  // namespace finance
