/*
 * Sets up a temporary folder with a fake plug-in bundle, and helps tests write input sounds,
 * choose effects and inspect what a bounce left behind. The constructor turns the effects table
 * into the bundle's JSON description, and slot() searches the same table to build an EffectSlot
 * for one class. Both derive the class ID from the table index, so changing the order of the table
 * after construction would make slots point at the wrong class.
 */
#pragma once

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "TestSupport/FakePluginBridge.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Music/Effects/EffectSlot.hpp"

namespace velk::test {

// A folder with a fake bundle "Rack.vst3" of named effects and the sounds a
// bounce reads; what it wrote is read back through libsndfile alone.
struct BounceBench {
    struct Sound {
        std::vector<float> interleaved;
        int channels = 0;
        int rate = 0;
        // The count is per channel: 8 samples in 2 channels are 4 frames. Zero channels, as in a
        // default Sound, gives 0 instead of dividing by zero.
        std::size_t frames() const { return channels ? interleaved.size() / std::size_t(channels) : 0; }
    };

    TempDir folder;
    FakePluginBridge bridge;
    std::vector<std::pair<std::string, nlohmann::json>> effects{
            {"gain", {{"gain", 0.5}}},
            {"offset", {{"offset", 0.25}}},
            {"nan", {{"nan", true}}},
            {"failing", {{"failsProcess", true}}},
            {"delay", {{"latency", 1000}, {"delays", true}}},
            {"long tail", {{"tail", 60 * 1000}, {"offset", 0.25}}},
            {"latency 30 s", {{"latency", 30 * 1000}}},
            {"latency 30 s + 1", {{"latency", 30 * 1000 + 1}}},
    };

    BounceBench() {
        nlohmann::json classes = nlohmann::json::array();
        for (std::size_t i = 0; i < effects.size(); ++i) {
            // Works on a copy, so the table keeps only the behaviour settings and the ID and name
            // are added for the bundle alone.
            nlohmann::json described = effects[i].second;
            described["id"] = classID(i);
            described["name"] = effects[i].first;
            described["subCategories"] = "Fx";
            classes.push_back(described);
        }
        FakePluginBridge::writeBundle(folder / "Rack.vst3", nlohmann::json{{"classes", classes}}.dump());
    }

    static std::string classID(std::size_t index) {
        // Room for 32 hexadecimal digits and the terminating null. Adding 1 keeps the first ID
        // from being all zeros: index 0 ends in 1 and index 7 in 8.
        char id[33];
        std::snprintf(id, sizeof id, "%032zX", index + 1);
        return id;
    }

    EffectSlot slot(const std::string& name, bool bypass = false) const {
        for (std::size_t i = 0; i < effects.size(); ++i) {
            if (effects[i].first != name) continue;
            EffectSlot made = EffectSlot::make({(folder / "Rack.vst3").native(), classID(i), name, PluginKind::effect}, {});
            made.bypass = bypass;
            return made;
        }
        // A fatal assertion cannot be used in a function that returns a value. The failure is
        // recorded, and the test goes on with an empty slot.
        ADD_FAILURE() << "no effect " << name;
        return {};
    }

    // A float WAV of `frames` frames, every sample `level`.
    std::filesystem::path sound(const std::string& name, int channels, int rate, std::size_t frames,
                                float level = 0.5f) const {
        const std::filesystem::path path = folder / name;
        EXPECT_TRUE(writeSoundFile(path, SoundFormat::wavFloat, rate, channels,
                                   std::vector<float>(frames * std::size_t(channels), level)));
        return path;
    }
    // The samples are interleaved, so their number should be a multiple of the channel count.
    std::filesystem::path sound(const std::string& name, int channels, int rate, const std::vector<float>& samples) const {
        const std::filesystem::path path = folder / name;
        EXPECT_TRUE(writeSoundFile(path, SoundFormat::wavFloat, rate, channels, samples));
        return path;
    }

    static Sound read(const std::filesystem::path& path) {
        Sound sound;
        sound.interleaved = readSoundFile(path, &sound.channels, &sound.rate);
        return sound;
    }

    // Files of a bounce's own left in the folder.
    std::vector<std::string> leftovers() const {
        // Looks at the top level of the folder only. Directory iteration has no set order, so sort
        // the names before comparing several.
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(folder.path()))
            if (entry.path().filename().string().starts_with(".velk-bounce-"))
                names.push_back(entry.path().filename().string());
        return names;
    }
};

}  // namespace velk::test
