#pragma once

#include "VelkCore/Features/Music/Effects/Host/VST3HostRequest.hpp"

namespace velk::test {

// Answers a live job as the plug-in host would, on the tests' fake bundles
// through the fake bridge: connects back, greets with the job's token, then
// answers every command until the connection ends, beating the job's
// heartbeat meanwhile. VELK_TEST_HOST_LIVE holds a script of comma-separated
// words that make it misbehave on purpose:
//   wrong-token-first   greet first with another token, then connect again
//   garbage-first       send an unreadable first message, then connect again
//   second-connection   at the first command, connect a second time and note
//                       "second closed" when that one is closed
//   silent-snapshot     never answer "snapshot"
//   bare-snapshot       answer "snapshot" with neither chain nor error
//   close-after:N       close the connection after N commands
//   die-after:N         kill itself after N commands
//   fail-after:N        end the job with an error after N commands
// With VELK_TEST_HOST_LIVE_LOG set, every command received is appended to
// that file as a line: its operation, then its sample id when it has one.
// Returns the job's reply.
VST3HostReply answerLiveJob(const VST3HostRequest& request);

}  // namespace velk::test
