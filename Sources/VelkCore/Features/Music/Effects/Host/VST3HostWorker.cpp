/*
 * Entry point for one host job: render is done here through EffectBounce, the rest goes to
 * readingReply.
 */
#include "VelkCore/Features/Music/Effects/Host/VST3HostWorker.hpp"

#include "VelkCore/Features/Music/Effects/EffectBounce.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"

namespace velk::VST3HostWorker {

VST3HostReply run(const VST3HostRequest& request, const CancelToken* cancel) {
    if (request.operation != VST3HostRequest::Operation::render) return readingReply(request);
    // Checked before the optionals are dereferenced below. The tail length and heartbeat may be
    // absent; a missing tail takes the default.
    if (!request.source || !request.destination || !request.chain) throw VST3Error::message("Missing render recipe.");
    // The application cut the region into the source beforehand: no trim.
    EffectBounce::writeInProcess(*request.source, std::nullopt, *request.chain, *request.destination,
                                 request.tailSeconds.value_or(EffectBounce::defaultTailSeconds), {},
                                 request.heartbeat, cancel);
    // Success carries no fields; the rendered result is in the destination file.
    return VST3HostReply{};
}

}  // namespace velk::VST3HostWorker
