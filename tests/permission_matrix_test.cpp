// The access matrices of the modules together cover the whole command table: a
// command that lands without a matrix row fails here, so none goes out unchecked.
#include <string>

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "matrix_util.hpp"

namespace {

TEST(PermissionMatrix, EveryCommandOfTheTableHasExactlyOneRow) {
    const auto& listed = matrix::listed();
    std::string missing, twice;
    for (const auto& cmd : dispatch::table()) {
        const std::string name(cmd.name);
        auto it = listed.find(name);
        if (it == listed.end()) missing += " " + name;
        else if (it->second.size() > 1) twice += " " + name;
    }
    EXPECT_TRUE(missing.empty()) << "commands without a permission-matrix row:" << missing;
    EXPECT_TRUE(twice.empty()) << "commands listed by more than one matrix:" << twice;
    EXPECT_EQ(listed.size(), dispatch::table().size()) << "a matrix lists a name the table doesn't have";
}

}  // namespace
