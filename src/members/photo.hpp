#pragma once
// Member photos leave the core as short image addresses under the interface's own
// origin, never inside replies: "/member-photo/<id>?v=<v>&k=<k>". The address opens
// only that member's current photo and only in this run (the key is made at start-up
// and the counter lives in memory).
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "db/db.hpp"
#include "db/shared.hpp"

namespace members {

// The address of this member's current photo.
std::string photo_address(const std::string& member_id);

// For list rows that select only whether a photo exists (`typeof(m.photo) <> 'null'`, which unlike IS NOT NULL reads no photo bytes):
// the address, or nothing when the member has no photo.
std::optional<std::string> photo_address(const std::string& member_id, bool has_photo);

// Every write of a member's photo calls this, so addresses handed out before go stale.
void photo_changed(const std::string& member_id);

// True when `v` and `k` are those of the member's current address.
bool photo_address_valid(const std::string& member_id, const std::string& v, const std::string& k);

// The path every photo address starts with.
inline constexpr std::string_view PHOTO_PATH_PREFIX = "/member-photo/";

// The member id named by a photo address (its path, with or without the query and with
// or without an origin before it); nothing when the text is not such an address.
std::optional<std::string> photo_address_member(std::string_view text);

// A decoded image data URL: only data:image/jpeg|png|webp;base64 with a payload that
// decodes counts as a photo.
struct PhotoImage {
    std::string mime;
    std::string bytes;
};
std::optional<PhotoImage> decode_photo(std::string_view data_url);

// What a write does with the photo column, from the value a command received.
struct PhotoWrite {
    bool keep = false;                 // leave the stored photo as it is
    std::optional<std::string> value;  // otherwise the new value (nothing clears)
};
// add_member (`allow_own_address` false) takes an image data URL or null; update_member
// also takes an address naming the member itself, which keeps the stored photo. Anything
// else fails with a message in both languages.
PhotoWrite photo_write(const std::string& member_id, const std::optional<std::string>& received,
                       bool allow_own_address);

// Serves photo requests of both hosts: point reads by primary key on the read-only
// connections of the shared pool (the read commands use them too), as short reads: a
// photo never waits behind the writer nor behind the long reads. Safe to call from any
// number of threads.
class PhotoServer {
public:
    explicit PhotoServer(db::Readers* readers) : readers_(readers) {}
    PhotoServer(const PhotoServer&) = delete;
    PhotoServer& operator=(const PhotoServer&) = delete;

    // `path` is the request path ("/member-photo/<id>", still percent-encoded), `v` and
    // `k` the query's values. The image, or nothing for 404: an unknown member, a wrong
    // key, a stale counter, no photo, or a stored value that is not an image.
    std::optional<PhotoImage> serve(std::string_view path, const std::string& v, const std::string& k);

private:
    db::Readers* readers_;  // nothing: every photo is not found
};

// Test seam: run while a photo's reader is lent, after its read (nullptr: none).
void set_photo_read_hook_for_tests(std::function<void()> hook);

// The headers a served photo carries, besides its media type.
inline constexpr const char* PHOTO_CACHE_CONTROL = "private, max-age=31536000, immutable";
inline constexpr const char* PHOTO_CSP = "default-src 'none'";

}  // namespace members
