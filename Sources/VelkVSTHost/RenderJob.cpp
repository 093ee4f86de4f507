// The render host: the module of the plug-in host that holds the decoders
// and encoders, opened with dlopen only for render jobs, so inspect,
// parameters and editor jobs start without FFmpeg and the other media
// libraries.
#include <exception>
#include <system_error>

#include "HostRenderEntry.hpp"
#include "VelkCore/Features/Music/Effects/PluginBridge.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3HostWorker.hpp"

extern "C" __attribute__((visibility("default"))) void velkHostRenderJob(const velk::PluginBridge* bridge,
                                                                         const velk::VST3HostRequest* request,
                                                                         velk::VST3HostReply* reply) {
    velk::PluginBridge::install(bridge);
    // The job's boundary: every failure becomes the reply's sentence, as in
    // the host itself.
    try {
        *reply = velk::VST3HostWorker::run(*request);
    } catch (const std::system_error& error) {
        *reply = velk::VST3HostReply{};
        reply->error = error.code().message();
    } catch (const std::exception& error) {
        *reply = velk::VST3HostReply{};
        reply->error = error.what();
    }
}
