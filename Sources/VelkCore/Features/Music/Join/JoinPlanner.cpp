/*
 * Turns a list of sound lengths into file plans. plan checks the settings, converts their seconds
 * to frames and feeds each sound to a Packer, which fills one open file at a time and starts
 * another when the frame limit or the region limit is reached. Sounds keep their order and a
 * finished file is not revisited, so room left at its end stays unused. The file estimate runs the
 * same plan on rounded lengths. The rest stores and loads the settings as JSON, estimates a
 * source's length and words the join's errors.
 */
#include "VelkCore/Features/Music/Join/JoinPlanner.hpp"

#include <algorithm>
#include <cmath>
#include <nlohmann/json.hpp>

#include "VelkCore/Model/Records/RecordCoding.hpp"
#include "VelkCore/Support/Files/FileName.hpp"

namespace velk {

namespace {

using PlanJson = nlohmann::ordered_json;

[[noreturn]] void fail(RecordCodingError::Case which, const std::string& sentence) {
    throw RecordCodingError(which, sentence);
}

// A null value counts as missing. The reference points into the object, which must outlive it.
const PlanJson& required(const PlanJson& object, const char* key) {
    const auto found = object.find(key);
    if (found == object.end() || found->is_null())
        fail(RecordCodingError::Case::missingField, std::string("\"") + key + "\" is missing.");
    return *found;
}

double number(const PlanJson& object, const char* key) {
    const PlanJson& value = required(object, key);
    if (!value.is_number()) fail(RecordCodingError::Case::wrongType, std::string("\"") + key + "\" is not a number.");
    return value.get<double>();
}

// JSON has no NaN or infinity and the library would write null for them, which fromJson then
// rejects as missing.
PlanJson finite(double value, const char* key) {
    if (!std::isfinite(value))
        fail(RecordCodingError::Case::notFinite, std::string("The value of \"") + key + "\" is not a finite number.");
    return value;
}

// seconds × 44,100 rounded half away from zero; nothing outside the 64-bit range.
std::optional<std::int64_t> framesOf(double seconds) {
    const double frames = std::round(seconds * JoinPlanner::sampleRate);
    // 2^63 is exact as a double while the largest 64-bit integer is not, hence >= above and <
    // below. Casting a value outside this range would be undefined behaviour.
    if (!std::isfinite(frames) || frames >= 9223372036854775808.0 || frames < -9223372036854775808.0)
        return std::nullopt;
    return std::int64_t(frames);
}

// The files being filled: finished plans and the open one.
class Packer {
public:
    // The frame limit must be at least 1: with 0, the loop for long sounds would take nothing and
    // not end. plan ensures this through isValid.
    Packer(std::int64_t limit, std::int64_t gap, std::int64_t maxRegions)
        : limit_(limit), gap_(gap), maxRegions_(maxRegions) {}

    void add(std::int64_t index, std::int64_t frames) {
        std::int64_t start = current_.regions.empty() ? 0 : current_.regions.back().endFrame + gap_;
        if (frames <= limit_) {
            // A sound that fits in one file is not split. With a limit of 100 and a gap of 10, a
            // 40-frame sound after one ending at 60 would run from 70 to 110, so it opens the next
            // file at 0.
            if (full() || start + frames > limit_) start = close();
            current_.regions.push_back({index, 0, start, start + frames});
            return;
        }
        // A sound longer than a file fills what is left of this one, then whole files.
        for (std::int64_t taken = 0;;) {
            // The gap alone can carry start to the limit or past it, which would make take zero or
            // negative.
            if (full() || start >= limit_) start = close();
            // With a limit of 100, a gap of 10 and a file filled to 60, a sound of 250 frames is
            // cut into 30, 100, 100 and 20, at source offsets 0, 30, 130 and 230.
            const std::int64_t take = std::min(limit_ - start, frames - taken);
            current_.regions.push_back({index, taken, start, start + take});
            taken += take;
            if (taken >= frames) return;
            // The pieces get no gap between them, and the file holding the last piece stays open
            // for the next sound.
            start = close();
        }
    }

    std::vector<JoinedFilePlan> finish() {
        close();
        return std::move(plans_);
    }

private:
    bool full() const { return std::int64_t(current_.regions.size()) >= maxRegions_; }
    // Ends the open file (kept when it holds a region); the next starts at 0.
    std::int64_t close() {
        if (!current_.regions.empty()) plans_.push_back(std::move(current_));
        // A moved-from plan has no promised content, so it is reset before reuse.
        current_ = {};
        return 0;
    }

    std::int64_t limit_, gap_, maxRegions_;
    std::vector<JoinedFilePlan> plans_;
    JoinedFilePlan current_;
};

}  // namespace

JoinSource::JoinSource(std::filesystem::path url, std::optional<SampleTrim> trim, std::optional<std::string> name,
                       std::optional<std::int64_t> sampleID)
    : url(std::move(url)), trim(std::move(trim)), sampleID(sampleID) {
    // Reads the member, since the parameter url has already been moved from.
    this->name = name ? std::move(*name) : this->url.stem().string();
}

double JoinSource::estimatedSeconds(double fileDuration) const {
    if (!trim) return fileDuration;
    // A 10-second file trimmed to 2 to 6 seconds keeps min(8, 4) = 4 seconds; 12 semitones up
    // halves that to 2. A trim starting past the end gives 0.
    const double kept = std::min(std::max(fileDuration - trim->start, 0.0), trim->end - trim->start);
    return kept / std::pow(2.0, trim->edit.speedSemitones / 12);
}

bool JoinSettings::isValid() const {
    // Written so that a NaN fails every test.
    const bool length = maxSeconds <= maximumSeconds && maxSeconds * JoinPlanner::sampleRate >= 1;
    const bool silence = silenceSeconds >= 0 && silenceSeconds <= maximumSeconds;
    return length && silence && maxCuePoints >= 1 && maxCuePoints <= maximumCuePoints;
}

std::string JoinSettings::toJson() const {
    PlanJson json = PlanJson::object();
    json["maxSeconds"] = finite(maxSeconds, "maxSeconds");
    json["silenceSeconds"] = finite(silenceSeconds, "silenceSeconds");
    json["maxCuePoints"] = maxCuePoints;
    json["mono"] = mono;
    return json.dump();
}

JoinSettings JoinSettings::fromJson(std::string_view text) {
    // With exceptions turned off, a syntax error comes back as a discarded value. Ranges are not
    // checked here: a maxCuePoints of 0 loads and then fails isValid.
    const PlanJson json = PlanJson::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object())
        fail(RecordCodingError::Case::invalidJSON, "The join settings are not a JSON object.");
    const PlanJson& cues = required(json, "maxCuePoints");
    if (!cues.is_number_integer())
        fail(RecordCodingError::Case::wrongType, "\"maxCuePoints\" is not an integer.");
    const PlanJson& mono = required(json, "mono");
    if (!mono.is_boolean()) fail(RecordCodingError::Case::wrongType, "\"mono\" is not a Boolean.");
    return JoinSettings{number(json, "maxSeconds"), number(json, "silenceSeconds"), cues.get<std::int64_t>(),
                        mono.get<bool>()};
}

JoinError JoinError::tooLarge(const std::string& name) {
    return {Case::tooLarge, name + " is too large to join at once. Trim it in the inspector before joining."};
}

JoinError JoinError::unsupportedChannels(const std::string& name) {
    return {Case::unsupportedChannels, name + " has more than two channels. Join mono or stereo samples."};
}

JoinError JoinError::invalidSettings() {
    // The numbers in this sentence repeat the limits in JoinSettings and must change with them.
    return {Case::invalidSettings,
            "Choose a maximum length above zero and up to 300 seconds, silence from 0 to 300 seconds, and 1 to "
            "65,536 cue sets."};
}

JoinError JoinError::verificationFailed() {
    return {Case::verificationFailed, "The joined file could not be verified. No source file was changed."};
}

namespace JoinPlanner {

std::vector<JoinedFilePlan> plan(const std::vector<std::int64_t>& frameCounts, const JoinSettings& settings) {
    if (!settings.isValid()) throw JoinError::invalidSettings();
    // Rounds down so that a file stays within the user's maximum; isValid has made sure that at
    // least one frame remains.
    const auto limit = std::int64_t(std::floor(settings.maxSeconds * sampleRate));
    const std::int64_t gap = *framesOf(settings.silenceSeconds);  // valid settings keep it small
    Packer packer(limit, gap, settings.maxCuePoints);
    for (std::size_t i = 0; i < frameCounts.size(); ++i) {
        if (frameCounts[i] < 1) throw JoinError::invalidSettings();
        packer.add(std::int64_t(i), frameCounts[i]);
    }
    return packer.finish();
}

std::int64_t estimatedFileCount(const std::vector<double>& seconds, const JoinSettings& settings) {
    std::vector<std::int64_t> counts;
    counts.reserve(seconds.size());
    // A length with no frame count, such as NaN, is left out, and one that rounds to 0 counts as
    // one frame, because plan refuses counts below 1.
    for (double s : seconds)
        if (auto frames = framesOf(s)) counts.push_back(std::max<std::int64_t>(*frames, 1));
    try {
        return std::int64_t(plan(counts, settings).size());
    } catch (const JoinError&) {
        return 0;
    }
}

}  // namespace JoinPlanner

namespace JoinNaming {

std::string baseName(std::string_view name) { return FileName::baseName(name, defaultName); }

std::string fileName(std::string_view base, std::int64_t number) { return FileName::numbered(base, number); }

}  // namespace JoinNaming

}  // namespace velk
