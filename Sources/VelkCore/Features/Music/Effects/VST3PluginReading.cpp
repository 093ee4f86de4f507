/*
 * Reads a bundle's classes and builds fresh effect slots by two routes. The in-process functions
 * call the plug-in bridge directly, while the others pack the question into a host request and
 * unpack the reply. Listing effects filters the class list, and reading parameters makes a whole
 * slot and keeps one part of it.
 */
#include "VelkCore/Features/Music/Effects/VST3PluginReading.hpp"

#include <algorithm>
#include <array>

#include "VelkCore/Features/Music/Effects/PluginBridge.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Features/Music/Effects/Host/VST3HostRequest.hpp"
#include "VelkCore/Features/Music/Effects/VST3Instance.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk::VST3PluginReading {

namespace {

std::string bundleFileName(const std::filesystem::path& bundle) {
    return std::filesystem::path(bridgePath(bundle)).filename().string();
}

VST3HostReply sentToPluginHost(VST3HostRequest request, const CancelToken* cancel) {
    return VST3HostRequest::send(request, jobTimeout, std::nullopt, cancel);
}

}  // namespace

std::vector<VST3Plugin> pluginsInProcess(const std::filesystem::path& bundle) {
    const PluginBridge& bridge = PluginBridge::current();
    velk_vst3_module* module = bridge.moduleOpen(bridgePath(bundle).c_str());
    if (!module)
        throw VST3Error::message("Could not load " + bundleFileName(bundle) +
                                 ". Check that the plugin supports this computer.");
    // A record with nothing but the bundle filled in is enough to ask about the format, which then
    // decides how every class's kind text is read.
    const bool clap = VST3Plugin{bundle, {}, {}, PluginKind::unknown}.isCLAP();
    // A negative count becomes 0 before the conversion to an unsigned size, where -1 would turn
    // enormous. A count of 5000 is cut to 1024.
    const std::int32_t count = std::max<std::int32_t>(bridge.classCount(module), 0);
    const std::size_t read = std::min<std::size_t>(static_cast<std::size_t>(count), largestClassCount);
    std::vector<VST3Plugin> plugins;
    for (std::size_t index = 0; index < read; ++index) {
        // Fresh zeroed buffers for each class, so no text is left over from the one before.
        std::array<char, PluginBridgeSizes::classIdentifier> identifier{};
        std::array<char, PluginBridgeSizes::className> name{};
        std::array<char, PluginBridgeSizes::classCategory> category{};
        std::array<char, PluginBridgeSizes::subCategories> subCategories{};
        // A class whose details cannot be read is skipped, so the list may be shorter than the
        // count.
        if (bridge.classInfo(module, static_cast<std::int32_t>(index), identifier.data(), name.data(),
                             category.data(), subCategories.data()) == 0)
            continue;
        const std::string kindText = UnicodeText::fromCChars(subCategories);
        plugins.push_back(VST3Plugin{bundle, UnicodeText::fromCChars(identifier), UnicodeText::fromCChars(name),
                                     clap ? PluginKinds::clap(kindText) : PluginKinds::vst3(kindText)});
    }
    // Closed only after the loop, once each class's texts have been copied out of the buffers.
    bridge.moduleClose(module);
    return plugins;
}

EffectSlot slotInProcess(const VST3Plugin& plugin) {
    VST3Instance instance(plugin);
    const PluginBridge& bridge = PluginBridge::current();
    // The editor is made only to learn whether there is one and is destroyed at once. Afterwards
    // the pointer is only compared with null.
    velk_vst3_editor* editor = bridge.editorCreate(instance.effect());
    if (editor) bridge.editorDestroy(editor);
    EffectSlot slot = EffectSlot::make(plugin, instance.parameterValues());
    slot.hasEditor = editor != nullptr;
    // A failed state read closes the instance as it goes away.
    slot.componentState = instance.state(false);
    slot.controllerState = instance.state(true);
    instance.close();
    return slot;
}

std::vector<VST3Plugin> plugins(const std::filesystem::path& bundle, const CancelToken* cancel) {
    VST3HostRequest request;
    request.operation = VST3HostRequest::Operation::inspect;
    request.bundle = bundle;
    // A reply without a class list counts as an empty one, unlike makeSlot, where a missing slot
    // is an error.
    return sentToPluginHost(request, cancel).plugins.value_or(std::vector<VST3Plugin>{});
}

std::vector<VST3Plugin> effects(const std::filesystem::path& bundle, const CancelToken* cancel) {
    std::vector<VST3Plugin> found = plugins(bundle, cancel);
    std::erase_if(found, [](const VST3Plugin& plugin) { return !PluginKinds::isEffect(plugin.kind); });
    return found;
}

EffectSlot makeSlot(const VST3Plugin& plugin, const CancelToken* cancel) {
    VST3HostRequest request;
    request.operation = VST3HostRequest::Operation::parameters;
    request.plugin = plugin;
    VST3HostReply reply = sentToPluginHost(request, cancel);
    if (!reply.slot) throw VST3Error::message("The plug-in did not return its settings.");
    return std::move(*reply.slot);
}

// Costs a full "parameters" job, states included. A caller that needs the slot as well should keep
// the one from makeSlot.
std::vector<VST3Parameter> parameters(const VST3Plugin& plugin, const CancelToken* cancel) {
    return makeSlot(plugin, cancel).parameters;
}

}  // namespace velk::VST3PluginReading
