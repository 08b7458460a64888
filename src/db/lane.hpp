#pragma once
// How a command's row says it uses the database (see db/shared.hpp).

namespace db {

enum class Lane {
    Write,  // on the writer, under its mutex
    Short,  // reads a bounded handful of rows: any idle reader
    Long,   // reads lists, reports, dashboards, exports: one of a few places
};

}  // namespace db
