#pragma once
// The command fuzz harness: one prepared gym, one input = one command call through the
// dispatcher, exactly as the hosts make it.
//
// Input format: the command name, a newline, then the body as the host receives it
// (normally JSON; anything else is the raw-bytes case). Without a newline the whole
// input is the name and the body is "{}". Placeholders in the body are replaced before
// the call (see placeholders()): "@TOKEN@" is a super administrator's session token,
// "@STAFF@" the token of a front-desk user limited to male members. An input may hold
// up to 8 calls, separated by the byte 0x1E (a newline after it is dropped); they run
// in order on the same data.
//
// The gym is prepared once per process (a first administrator, members, packages,
// products, a trainer, a class, a program, a lead) and kept as an in-memory template;
// after every input the live database is restored from that template with SQLite's
// backup API, so each execution starts from the same data, the file never grows and a
// finding replays alone. The clock is fixed.
//
// A finding aborts: an exception other than CommandError that escaped a handler (it
// poisons the database lock, so the program would refuse every later command), a
// transaction left open, or a successful reply that is not valid JSON text.
#include <cstddef>
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace gymfuzz {

// Prepares the gym (once; later calls do nothing).
void init();
// Runs one input; aborts on a finding.
void run_input(const uint8_t* data, size_t size);

// The placeholder texts and what they stand for in this process.
const std::vector<std::pair<std::string, std::string>>& placeholders();

}  // namespace gymfuzz
