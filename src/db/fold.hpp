#pragma once
// Search finds a name however it was typed: staff write "اسراء" for "إسراء", digits on an
// Arabic keyboard, Latin names in any case. Both sides of a match are folded:
//   alef forms (أ إ آ ٱ) -> ا, ة -> ه, ى -> ي, ؤ -> و, ئ -> ي;
//   tatweel, harakat (U+064B..U+0652), the combining maddah and hamzas (U+0653..U+0655,
//   which spell أ إ آ ؤ ئ in decomposed text) and the superscript alef (U+0670) removed;
//   Arabic-Indic and Persian digits -> 0..9; Latin letters (Basic Latin, Latin-1, Latin
//   Extended-A) to lower case.
// The interface folds with the same rule (web/src/lib/fold.ts); the cases both are tested
// against are in tests/fixtures/arabic_fold_cases.json. Bytes that are not UTF-8 are kept.
#include <string>
#include <string_view>

struct sqlite3;

namespace db {

std::string fold(std::string_view text);

// Registers gym_fold(text) on a connection: db::fold in SQL, NULL staying NULL. Computed
// where a search needs it, never stored, so what is shown stays as typed.
int register_fold(sqlite3* c);

}  // namespace db
