#pragma once
// Numbers distinct texts (member ids, say) 0, 1, 2, ... in the order they are first met:
// one flat open-addressing table over an arena holding each text once. Counting the visits
// of a large period per member meets a member id at every visit, and a hash map of nodes
// pays a cache miss or two for each; here a short text (every member id the system makes)
// is also kept in its slot, so a repeat costs the one slot.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace db {

class TextNumbers {
public:
    // The number of `s`: a new one (size() before the call) when `s` was not met yet.
    size_t of(std::string_view s) { return of(s, hash(s)); }
    // The same with `h` = hash(s), computed ahead: of() for many texts at once goes faster
    // when each one's slot was prefetched a few texts before.
    size_t of(std::string_view s, uint32_t h) {
        if ((spans_.size() + 1) * 2 > slots_.size()) grow();
        for (size_t i = h & (slots_.size() - 1);; i = (i + 1) & (slots_.size() - 1)) {
            Slot& slot = slots_[i];
            if (slot.number == NONE) {
                slot.hash = h;
                slot.number = uint32_t(spans_.size());
                slot.len = uint32_t(s.size());
                std::memcpy(slot.head, s.data(), std::min(s.size(), HEAD));
                spans_.emplace_back(arena_.size(), s.size());
                arena_.append(s);
                return slot.number;
            }
            if (slot.hash == h && slot.len == s.size() &&
                (s.size() <= HEAD ? std::memcmp(slot.head, s.data(), s.size()) == 0 : text(slot.number) == s))
                return slot.number;
        }
    }
    static uint32_t hash(std::string_view s) { return uint32_t(std::hash<std::string_view>{}(s)); }
    void prefetch(uint32_t h) const {
        if (!slots_.empty()) __builtin_prefetch(&slots_[h & (slots_.size() - 1)]);
    }
    size_t size() const { return spans_.size(); }
    // The text numbered `n` (below size()); valid until the next of().
    std::string_view text(size_t n) const {
        return std::string_view(arena_).substr(spans_[n].first, spans_[n].second);
    }

private:
    static constexpr uint32_t NONE = UINT32_MAX;
    static constexpr size_t HEAD = 20;
    struct Slot {
        uint32_t hash = 0, number = NONE, len = 0;
        char head[HEAD];   // the text itself when it is this short
    };
    void grow() {
        std::vector<Slot> old(std::max<size_t>(64, slots_.size() * 2));
        old.swap(slots_);
        for (const Slot& s : old) {
            if (s.number == NONE) continue;
            size_t i = s.hash & (slots_.size() - 1);
            while (slots_[i].number != NONE) i = (i + 1) & (slots_.size() - 1);
            slots_[i] = s;
        }
    }
    std::vector<Slot> slots_;
    std::vector<std::pair<size_t, size_t>> spans_;   // per number: offset and length in the arena
    std::string arena_;
};

}  // namespace db
