/*
 * Carries out one host request within this process and returns its reply. Each operation checks
 * the optional fields it needs before touching a plug-in, and throws a VST3Error when one is
 * absent. Inspecting fills the reply's plug-ins and reading parameters fills its slot.
 */
#include "VelkCore/Features/Music/Effects/VST3HostWorker.hpp"

#include "VelkCore/Features/Music/Effects/EffectBounce.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Features/Music/Effects/VST3PluginReading.hpp"

namespace velk::VST3HostWorker {

VST3HostReply run(const VST3HostRequest& request, const CancelToken* cancel) {
    VST3HostReply reply;
    switch (request.operation) {
    case VST3HostRequest::Operation::inspect:
        if (!request.bundle) throw VST3Error::message("Missing plug-in bundle.");
        reply.plugins = VST3PluginReading::pluginsInProcess(*request.bundle);
        return reply;
    case VST3HostRequest::Operation::parameters:
        if (!request.plugin) throw VST3Error::message("Missing plug-in class.");
        reply.slot = VST3PluginReading::slotInProcess(*request.plugin);
        return reply;
    case VST3HostRequest::Operation::render:
        // A render leaves the reply as constructed, since its result goes to the destination;
        // failures arrive as exceptions.
        if (!request.source || !request.destination || !request.chain)
            throw VST3Error::message("Missing render recipe.");
        // The application cut the region into the source beforehand: no trim.
        EffectBounce::writeInProcess(*request.source, std::nullopt, *request.chain, *request.destination,
                                     request.tailSeconds.value_or(EffectBounce::defaultTailSeconds), {},
                                     request.heartbeat, cancel);
        return reply;
    case VST3HostRequest::Operation::editor:
    case VST3HostRequest::Operation::live:
        break;
    }
    // Editor and live requests end here, as does an operation value outside the enumeration, so
    // none returns an empty reply that looks like success.
    throw VST3Error::message("Native editors require the window host.");
}

}  // namespace velk::VST3HostWorker
