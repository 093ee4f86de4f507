#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/NameSet.hpp"

namespace velk {

class SampleTable;

// One removable chip of the filter bar: what it clears and its text.
struct ActiveFilter {
    struct Mood {
        std::string name;
        bool operator==(const Mood&) const = default;
    };
    struct Kind {
        bool operator==(const Kind&) const = default;
    };
    struct Tempo {
        bool operator==(const Tempo&) const = default;
    };
    struct Length {
        bool operator==(const Length&) const = default;
    };
    struct Key {
        bool operator==(const Key&) const = default;
    };
    struct Category {
        bool operator==(const Category&) const = default;
    };
    using Subject = std::variant<Mood, Kind, Tempo, Length, Key, Category>;

    Subject subject;
    std::string title;

    bool operator==(const ActiveFilter&) const = default;
};

// The browse filter on the measured properties of a sound. The fields are
// private so that the mood mask, derived from the mood names, can never
// disagree with them.
class DescriptorFilter {
public:
    enum class Kind { any, oneShot, loop, fieldRecording, joined };
    static constexpr Kind allKinds[] = {Kind::any, Kind::oneShot, Kind::loop, Kind::fieldRecording, Kind::joined};

    // The twelve tonics, sharp-spelled.
    static const std::vector<std::string>& tonics();

    DescriptorFilter() = default;

    Kind currentKind() const { return kind_; }
    std::optional<double> currentBPMMin() const { return bpmMin_; }
    std::optional<double> currentBPMMax() const { return bpmMax_; }
    std::optional<double> currentLengthMin() const { return lengthMin_; }
    std::optional<double> currentLengthMax() const { return lengthMax_; }
    const std::optional<std::string>& currentTonic() const { return tonic_; }
    const std::optional<std::string>& currentCategory() const { return category_; }
    const std::set<std::string>& currentMoods() const { return moods_; }
    bool isKind(Kind kind) const { return kind_ == kind; }
    bool kindIsAny() const { return kind_ == Kind::any; }
    bool isActive() const { return *this != DescriptorFilter(); }

    void setKind(Kind kind) { kind_ = kind; }
    // The bounds are not compared with each other: a minimum above the
    // maximum lets nothing pass.
    void setBPM(std::optional<double> min, std::optional<double> max);
    void setLength(std::optional<double> min, std::optional<double> max);
    void setTonic(std::optional<std::string> tonic) { tonic_ = std::move(tonic); }
    void setCategory(std::optional<std::string> category) { category_ = std::move(category); }
    void setMoods(std::set<std::string> moods);
    void clearCategoryAndMoods();
    void remove(const ActiveFilter::Subject& subject);

    // Whether the record passes every part that is set; the parts are tested
    // cheapest first and the first failure ends the test.
    bool matches(const SampleRecord& record) const;
    // True for the empty filter, or when a record that is not hidden passes.
    bool keepsASound(const SampleTable& table) const;
    // Kind of one record; none for a plain sample whose loop flag is unknown.
    static std::optional<Kind> kindOf(const SampleRecord& record);
    // The same filter for field recordings: tempo and tonic do not apply to them.
    DescriptorFilter fieldRecordingScope() const;

    // The chips of the active parts: kind, tempo, length, key, category, then
    // the moods in vocabulary order.
    std::vector<ActiveFilter> activeFilters() const;

    // The tonic of a stored key name ("C# minor" → "C#", "Am" → "A"): its
    // first letter and a following "#"; no case change, no flats.
    static std::optional<std::string> tonicOf(std::string_view keyName);
    // The canonical tonic of a key name as typed or said (" db " → "C#").
    static std::optional<std::string> tonicNamed(std::string_view name);

    bool operator==(const DescriptorFilter&) const = default;

private:
    Kind kind_ = Kind::any;
    std::optional<double> bpmMin_, bpmMax_, lengthMin_, lengthMax_;
    std::optional<std::string> tonic_, category_;
    std::set<std::string> moods_;
    MoodSet moodMask_;
};

std::string_view toString(DescriptorFilter::Kind kind);
// Case-sensitive: any other text gives no kind.
std::optional<DescriptorFilter::Kind> descriptorKindFrom(std::string_view text);
// The kind's title for the eye.
std::string title(DescriptorFilter::Kind kind);

}  // namespace velk
