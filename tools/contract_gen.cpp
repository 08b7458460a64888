// contract_gen OUT_TS            writes the interface's typed contract, only when its text changed
// contract_gen --check OUT_TS    fails when OUT_TS is missing or not what the table gives
//
// Links the core and walks its command table (dispatch::table()): each command's argument
// keys and types, its reply type and the records they reach become TypeScript, so the
// interface's calls are checked against the core by the type checker. Fails, writing
// nothing, on a table the interface cannot be typed from (two records with one name, a
// required key that names no field).
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "dispatch/contract.hpp"
#include "dispatch/dispatch.hpp"

#include "file_io.hpp"

namespace fs = std::filesystem;

using tools::read_file;
using tools::write_file;

int main(int argc, char** argv) {
    bool check = argc == 3 && std::strcmp(argv[1], "--check") == 0;
    if (argc != 2 && !check) {
        std::fprintf(stderr, "usage: contract_gen [--check] OUT_TS\n");
        return 2;
    }
    fs::path out = argv[argc - 1];
    std::string text;
    try {
        text = dispatch::typescript(dispatch::describe_table(dispatch::table()), "tools/contract_gen");
    } catch (const dispatch::ContractError& e) {
        std::fprintf(stderr, "contract_gen: %s\n", e.what());
        return 1;
    }
    bool same = fs::exists(out) && read_file(out) == text;
    if (check) {
        if (same) return 0;
        std::fprintf(stderr, "contract_gen: %s is stale; rebuild to write it again\n", out.string().c_str());
        return 1;
    }
    if (same) return 0;
    std::error_code ec;
    fs::create_directories(out.parent_path(), ec);
    if (!write_file(out, text)) {
        std::fprintf(stderr, "contract_gen: cannot write %s\n", out.string().c_str());
        return 1;
    }
    return 0;
}
