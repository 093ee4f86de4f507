#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Music/Effects/PluginBridge.hpp"

namespace velk::test {

// A plug-in bridge that loads no code. A bundle is a folder "X.vst3" holding
// "fake-plugin.json", or a file "X.clap" that is that JSON itself:
//   {"opens": true, "classCount": N, "classes": [{
//      "id", "name", "category" ("Audio Module Class"), "subCategories",
//      "starts": true, "editor": false,
//      "gain": 1, "latency": 0, "tail": 0, "nan": false,
//      "delays": false (output `latency` frames late), "offset": 0 (added to
//      every output sample, so silence comes out as sound),
//      "failsProcess": false, "failsPrepare": false, "refusedRates": [48000],
//      "componentState": "text", "controllerState": "text",
//      "componentReply" / "controllerReply": "bytes" | "absent" | "null" | "tooLarge",
//      "parameters": [{"id", "title", "value", "steps", "hidden"}], "parameterCount": N}]}
// Classes past the list (up to "classCount") are made up as "Class i";
// parameters past the list (up to "parameterCount") as "P i". Buffers are cut
// where the real bridge cuts them. It keeps a record of its calls and of what
// is still open, so limits and "closed once" can be checked.
class FakePluginBridge {
public:
    // Installed for the object's life, with an empty record.
    FakePluginBridge();
    ~FakePluginBridge();
    FakePluginBridge(const FakePluginBridge&) = delete;
    FakePluginBridge& operator=(const FakePluginBridge&) = delete;

    // The table, for a process that installs it for good (the test host).
    static const PluginBridge& table();

    // Writes a bundle of that description (its folder made as needed).
    static void writeBundle(const std::filesystem::path& bundle, const std::string& description);

    // Every call since installing, as "name argument...": "module_open
    // /p/X.vst3", "effect_create ID", "parameter_set 3 1", "state_set 0 12",
    // "state_get 1", "bytes_free", "prepare 48000", "editor_create", ...
    std::vector<std::string> calls() const;
    // The calls whose name is `name`.
    int count(std::string_view name) const;
    // What is open now: module references, effects, editors, state copies.
    int openModules() const;
    int liveEffects() const;
    int openEditors() const;
    int heldStates() const;
    // Process calls that ran, and the parameter changes they carried.
    long processCalls() const;
    long processChanges() const;
};

}  // namespace velk::test
