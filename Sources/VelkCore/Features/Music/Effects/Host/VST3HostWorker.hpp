#pragma once

#include "VelkCore/Features/Music/Effects/Host/VST3HostRequest.hpp"

namespace velk {

class CancelToken;

// The plug-in host's one-shot jobs: reading a bundle's classes, reading one
// plug-in's fresh slot, and rendering a prepared sample through a chain.
// Runs in the host process only, on its main thread; logs nothing.
namespace VST3HostWorker {

// The reply to write for the request. Throws VST3Error ("Missing ..." for a
// request without what its job needs, "Native editors require the window
// host." for editor and live jobs) and whatever the job raises.
VST3HostReply run(const VST3HostRequest& request, const CancelToken* cancel = nullptr);

// The jobs that only read plug-ins, inspect and parameters, with run()'s
// sentences; in a file of their own, so a host that reads links no decoders.
// Throws VST3Error for any other job.
VST3HostReply readingReply(const VST3HostRequest& request);

}  // namespace VST3HostWorker

}  // namespace velk
