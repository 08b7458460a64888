#pragma once
// A file layer over another (`below`, null for the engine's default) whose database files
// opened for writing are synced every megabyte as they are written, so that a large copy
// never leaves more than that for a commit's sync to wait behind. Returns the
// layer's name for `sqlite3_open_v2` (or `below` itself if the layer cannot be made).
#include <sqlite3.h>

namespace db {

const char* paced_vfs(const char* below);

}  // namespace db
