#pragma once
// What other modules do when they change the enrolled face prints: the prints have no
// change time of their own, so a counter in the settings marks each change and the
// scanners read every print again only when it moved.
#include "db/db.hpp"

namespace features {

// Call inside the transaction of the change it marks.
void face_prints_changed(db::Conn* c);

}  // namespace features
