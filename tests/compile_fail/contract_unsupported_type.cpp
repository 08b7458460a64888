// Must not compile: a type the decoder and encoder do not carry has no contract
// description either, rather than an "unknown" in the interface's types
// (ctest contract_unsupported_type expects the static_assert's text).
#include <set>
#include <string>

#include "dispatch/describe.hpp"

int main() {
    dispatch::RecordSet rs;
    (void)dispatch::describe_type<std::set<std::string>>(rs);
    (void)dispatch::describe_type<float>(rs);
}
