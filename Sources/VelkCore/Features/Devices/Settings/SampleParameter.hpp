#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

// One per-sample playback setting a sampler keeps inside the sample file.
struct SampleParameter {
    enum class Kind { number, choice, toggle };
    // Sections of the settings view, shown in this order.
    enum class Group { quality, envelope, loop };

    // The device channels on which the setting has an effect (both ends included).
    struct ChannelRange {
        std::int64_t lower = 0;
        std::int64_t upper = 0;
        bool operator==(const ChannelRange&) const = default;
    };

    std::string id;  // unique within a spec; also the key of stored values
    Kind kind = Kind::number;
    Group group = Group::quality;
    std::int64_t minimum = 0;
    std::int64_t maximum = 0;
    std::int64_t defaultValue = 0;
    std::int64_t displayDivisor = 1;   // a number is shown divided by this
    std::vector<std::string> choices;  // one name per value from minimum to maximum
    std::optional<ChannelRange> channels;  // absent: every channel

    // Raised to minimum first, then lowered to maximum.
    std::int64_t clamp(std::int64_t value) const;

    // The known settings' titles and help texts; another id is its own
    // title and has no help.
    std::string title() const;
    std::string help() const;
    std::string displayText(std::int64_t value) const;
    // The choice name at `index`, or the index as decimal text outside the list.
    std::string choiceTitle(std::int64_t index) const;
    // "Channels 1 to 5 only"; absent when the setting works on every channel.
    std::optional<std::string> channelNote() const;

    bool operator==(const SampleParameter&) const = default;
};

std::string_view toString(SampleParameter::Kind kind);
std::optional<SampleParameter::Kind> sampleParameterKindFrom(std::string_view raw);
std::string_view toString(SampleParameter::Group group);
std::optional<SampleParameter::Group> sampleParameterGroupFrom(std::string_view raw);
// "Quality", "Envelope", "Loop".
std::string title(SampleParameter::Group group);

}  // namespace velk
