/*
 * Folds the sound edits of several samples into a shared or mixed value for each setting, turns
 * those into slider rows, and turns a released slider into a function that changes one edit.
 * Values::make passes each sample through addSample to add, which merges field by field, and row
 * reads the result. Filter sliders run from 0 to 1 on a logarithmic scale, so position and
 * frequency must use the same constants to undo each other.
 */
#include "VelkStudio/Composition/Library/MultiEditValues.hpp"

#include <cmath>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace velk::MultiEdit {

namespace {

constexpr double lowestHertz = 20;
constexpr double hertzSpan = 1000;  // 20 Hz to 20 kHz
constexpr double offBelow = 0.05;   // slider amounts this small read "off"

// An empty Shared already reads as mixed, so `first` is needed to let the opening value in. After
// that mixed is final: 2, 2, 5, 2 gives 2, 2, mixed, mixed.
template <class T>
void merge(Shared<T>& shared, const T& value, bool first) {
    if (first)
        shared = Shared<T>::same(value);
    else if (!shared.isMixed() && !(shared.value() == value))
        shared = Shared<T>::mixed();
}

bool isFilter(Setting setting) { return setting == Setting::lowPass || setting == Setting::highPass; }

double offPosition(Setting filter) { return filter == Setting::lowPass ? 1.0 : 0.0; }

bool inOffZone(Setting filter, double position) {
    return filter == Setting::lowPass ? position >= filterOffHigh : position <= filterOffLow;
}

// "+3.5 st": the sign always shown, one decimal, never the locale's digits.
std::string signedText(double value, const char* unit) {
    return NumberText::signedFixed(value, 1) + unit;
}

}  // namespace

Values Values::make(const std::vector<SampleRecord>& samples, const std::map<std::int64_t, SampleTrim>& trims) {
    Values values;
    for (const SampleRecord& sample : samples) values.addSample(sample, trims);
    return values;
}

void Values::addSample(const SampleRecord& sample, const std::map<std::int64_t, SampleTrim>& trims) {
    addSample(sample.id, sample.duration, trims);
}

void Values::addSample(std::int64_t id, double duration, const std::map<std::int64_t, SampleTrim>& trims) {
    // Written as a negation so that a NaN duration is turned away along with zero and negative
    // ones; such a sample never reaches ids.
    if (!(duration > 0)) return;
    const auto found = trims.empty() ? trims.end() : trims.find(id);
    if (found == trims.end()) {
        add(id, SampleEdit{});
        return;
    }
    // A trim that cannot be clamped to the duration counts as a neutral edit, so it can still turn
    // a setting mixed.
    const auto clamped = found->second.clamped(duration);
    add(id, clamped ? clamped->edit : SampleEdit{});
}

void Values::add(std::int64_t id, const SampleEdit& edit) {
    // Read before the push, since an empty id list is what marks the first sample.
    const bool first = ids.empty();
    ids.push_back(id);
    hasEdits = hasEdits || !edit.isNeutral();
    const MixedState state = edit.reverse ? MixedState::on : MixedState::off;
    if (first)
        reverse = state;
    else if (reverse != state)
        reverse = MixedState::mixed;
    merge(speed, edit.speedSemitones, first);
    merge(volume, edit.gainDB, first);
    merge(lowPass, edit.lowPassHz, first);
    merge(highPass, edit.highPassHz, first);
}

double position(Setting filter, std::optional<double> hertz) {
    if (!hertz) return offPosition(filter);
    // Raising to 20 Hz first keeps the result from going below 0. 20 Hz gives 0, about 632 Hz
    // gives 0.5 and 20000 Hz gives 1.
    return std::log(std::max(*hertz, lowestHertz) / lowestHertz) / std::log(hertzSpan);
}

std::optional<double> frequency(Setting filter, double position) {
    if (inOffZone(filter, position)) return std::nullopt;
    return lowestHertz * std::pow(hertzSpan, position);
}

Row row(const Values& values, Setting setting, std::optional<double> pending) {
    Row row;
    if (isFilter(setting)) {
        row.label = setting == Setting::lowPass ? "Low-pass" : "High-pass";
        const auto& shared = setting == Setting::lowPass ? values.lowPass : values.highPass;
        // A dragged value wins over the shared one, even a mixed one, so the text follows the
        // knob.
        if (pending) {
            row.value = *pending;
            const auto hertz = frequency(setting, *pending);
            row.text = hertz ? SampleEdit::hertz(*hertz) : "off";
        } else if (shared.isMixed()) {
            row.value = offPosition(setting);
            row.text = "Mixed";
        } else {
            row.value = position(setting, shared.value());
            row.text = shared.value() ? SampleEdit::hertz(*shared.value()) : "off";
        }
        return row;
    }
    const bool speed = setting == Setting::speed;
    row.label = speed ? "Speed" : "Volume";
    const ClosedRange range = speed ? SampleEdit::speedRange : SampleEdit::gainRange;
    row.minimum = range.lowerBound;
    row.maximum = range.upperBound;
    const auto& shared = speed ? values.speed : values.volume;
    // Leaves the knob at the row's default 0; reading shared.value() while mixed would dereference
    // an empty optional.
    if (!pending && shared.isMixed()) {
        row.text = "Mixed";
        return row;
    }
    row.value = pending ? *pending : shared.value();
    row.text = std::abs(row.value) < offBelow ? "off" : signedText(row.value, speed ? " st" : " dB");
    return row;
}

std::function<void(SampleEdit&)> change(Setting setting, double value) {
    switch (setting) {
        case Setting::speed:
            return [value](SampleEdit& edit) { edit.speedSemitones = value; };
        case Setting::volume:
            return [value](SampleEdit& edit) { edit.gainDB = value; };
        case Setting::lowPass:
            // Converted once here, not for each edit; a position in the off zone stores no
            // frequency.
            return [hertz = frequency(setting, value)](SampleEdit& edit) { edit.lowPassHz = hertz; };
        case Setting::highPass:
            return [hertz = frequency(setting, value)](SampleEdit& edit) { edit.highPassHz = hertz; };
    }
    return [](SampleEdit&) {};
}

std::function<void(SampleEdit&)> reverseChange(MixedState shown) {
    // Off and mixed both give true; only on gives false.
    return [reverse = shown != MixedState::on](SampleEdit& edit) { edit.reverse = reverse; };
}

std::function<void(SampleEdit&)> resetChange() {
    return [](SampleEdit& edit) { edit = SampleEdit{}; };
}

}  // namespace velk::MultiEdit
