#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Model/Editing/SampleEdit.hpp"

namespace velk {

struct SampleRecord;

// A value several samples hold: the same one for all, or mixed (which is
// also what no samples at all give). For the filters "off" is a value too.
template <class T>
class Shared {
public:
    static Shared same(T value) { return Shared(std::move(value)); }
    static Shared mixed() { return Shared(); }

    bool isMixed() const { return !value_.has_value(); }
    // Only when not mixed.
    const T& value() const { return *value_; }
    bool operator==(const Shared&) const = default;

private:
    Shared() = default;
    explicit Shared(T value) : value_(std::move(value)) {}
    std::optional<T> value_;
};

// A three-state checkbox's value.
enum class MixedState { off, on, mixed };

// The "Edit sound" panel of several samples: one sound edit set on all of
// them at once, each control showing what they share.
namespace MultiEdit {

// One slider each.
enum class Setting { speed, volume, lowPass, highPass };

inline constexpr double filterOffHigh = 0.99;  // low-pass positions from here are off
inline constexpr double filterOffLow = 0.01;   // high-pass positions up to here are off

// What the panel works on: the samples of positive length, in selection
// order, and what their current edits (neutral without a usable trim) share.
// Gathered in one pass, without keeping the edits themselves.
struct Values {
    std::vector<std::int64_t> ids;
    // Some edit is not neutral (noise reduction counts): the title is
    // accented and "Reset" shows.
    bool hasEdits = false;
    MixedState reverse = MixedState::off;
    Shared<double> speed = Shared<double>::mixed();
    Shared<double> volume = Shared<double>::mixed();
    Shared<std::optional<double>> lowPass = Shared<std::optional<double>>::mixed();
    Shared<std::optional<double>> highPass = Shared<std::optional<double>>::mixed();

    // The samples' edits as their stored trims, clamped to each duration, give them.
    static Values make(const std::vector<SampleRecord>& samples, const std::map<std::int64_t, SampleTrim>& trims);
    // Takes one more sample into account: none of length 0, else its edit.
    void addSample(const SampleRecord& sample, const std::map<std::int64_t, SampleTrim>& trims);
    void addSample(std::int64_t id, double duration, const std::map<std::int64_t, SampleTrim>& trims);
    // Takes one more sample's edit into account.
    void add(std::int64_t id, const SampleEdit& edit);
    // Nothing to edit: the whole group is disabled.
    bool disabled() const { return ids.empty(); }
};

// What a slider row shows: the label, its range, where the knob sits and the text beside it.
struct Row {
    std::string label;
    double minimum = 0;
    double maximum = 1;
    double value = 0;
    std::string text;
    bool operator==(const Row&) const = default;
};

// The row of `setting`, from the value being dragged when there is one (a
// position for the filters), else from the shared value.
Row row(const Values& values, Setting setting, std::optional<double> pending);

// Where a filter frequency sits on the 20 Hz to 20 kHz scale (0...1); none
// is the filter's off end.
double position(Setting filter, std::optional<double> hertz);
// The frequency a filter position stands for; none inside the off zone.
std::optional<double> frequency(Setting filter, double position);

// The change a released slider applies to each edit: the field of `setting`
// set to `value` (a position for the filters), the rest kept.
std::function<void(SampleEdit&)> change(Setting setting, double value);
// The reverse checkbox's change: un-reverse when all are reversed, else reverse all.
std::function<void(SampleEdit&)> reverseChange(MixedState shown);
// "Reset": every edit neutral, noise reduction included.
std::function<void(SampleEdit&)> resetChange();

}  // namespace MultiEdit

}  // namespace velk
