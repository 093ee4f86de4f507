#pragma once

// The call log every test plug-in module keeps, read by the tests through the
// exported velkTestLog below.

#include <cstddef>
#include <string>

namespace velktest {

// Reads VELK_TEST_PLUGIN_LOG and VELK_TEST_PLUGIN_QUIET; run as the module is entered.
void startCallLog();
// Appends "thread|call".
void logCall(const std::string& call);
// VELK_TEST_PLUGIN_QUIET=1: process calls stay out of the log.
bool processCallsQuiet();

}  // namespace velktest

// Exported by every test module, VST3 and CLAP, besides its entry points: copies the
// calls logged since the last read (one per line, "thread|call") into `out`
// (at most capacity - 1 bytes and a zero), forgets what it copied and gives
// the length there was; with no buffer it only gives the length. Calls are
// appended to the file VELK_TEST_PLUGIN_LOG names too (read as the module is entered),
// and VELK_TEST_PLUGIN_QUIET=1 there leaves process calls out.
extern "C" std::size_t velkTestLog(char* out, std::size_t capacity);
