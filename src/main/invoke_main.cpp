// gym-invoke DB_PATH COMMAND 'JSON': start-up on that file, one command through the
// dispatcher exactly as the interface sends it; prints the reply or "error: <text>".
// It takes no gym lock (gym.db.lock): a developer may look into the database of a
// running window or gym --serve with it. Its one command goes through SQLite's own file
// locking, and it ends at once, so it never becomes a second program on the gym.
#include <cstdio>
#include <exception>
#include <string>

#include "dispatch/dispatch.hpp"
#include "startup/startup.hpp"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::fprintf(stderr, "usage: gym-invoke DB_PATH COMMAND ['JSON']\n");
        return 2;
    }
    std::unique_ptr<AppState> st;
    try {
        st = app::open_state(argv[1]);
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s%s\n", app::SETUP_FATAL_PREFIX, e.what());
        return 1;
    }
    std::string body = argc == 4 ? argv[3] : "{}";
    auto reply = dispatch::dispatch_command(*st, argv[2], body);
    if (!reply) {
        std::printf("error: %s\n", dispatch::not_found_text(argv[2]).c_str());
        return 1;
    }
    if (!reply->ok) {
        std::printf("error: %s\n", reply->text.c_str());
        return 1;
    }
    std::printf("%s\n", reply->text.c_str());
    return 0;
}
