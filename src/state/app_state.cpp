#include "state/app_state.hpp"

AppState::~AppState() {
    if (background.joinable()) background.join();
    // The readers and the checkpointer first, after the reads in flight.
    db.stop();
    // The writer is then the last connection: closing it copies the log into gym.db and
    // removes the -wal and -shm files.
    db.close_writer();
}
