/*
 * Answers the two jobs that read plug-ins, after checking the one field each needs, and refuses
 * the others with an exception. VST3HostWorker::run handles render itself and passes the remaining
 * operations here.
 */
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3HostWorker.hpp"
#include "VelkCore/Features/Music/Effects/VST3PluginReading.hpp"

// Apart from the render job, so a host that only reads plug-ins links no
// decoders.
namespace velk::VST3HostWorker {

VST3HostReply readingReply(const VST3HostRequest& request) {
    VST3HostReply reply;
    switch (request.operation) {
    case VST3HostRequest::Operation::inspect:
        if (!request.bundle) throw VST3Error::message("Missing plug-in bundle.");
        reply.plugins = VST3PluginReading::pluginsInProcess(*request.bundle);
        return reply;
    case VST3HostRequest::Operation::parameters:
        if (!request.plugin) throw VST3Error::message("Missing plug-in class.");
        // The result goes into the slot field, not into parameters.
        reply.slot = VST3PluginReading::slotInProcess(*request.plugin);
        return reply;
    // Reached when a caller comes here directly, since run never forwards a render.
    case VST3HostRequest::Operation::render:
        throw VST3Error::message("The render job needs the render host.");
    case VST3HostRequest::Operation::editor:
    case VST3HostRequest::Operation::live:
        break;
    }
    // Stands after the switch so that a value outside the enumerators throws too.
    throw VST3Error::message("Native editors require the window host.");
}

}  // namespace velk::VST3HostWorker
