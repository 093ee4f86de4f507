/*
 * Turns the settings of a device profile into the English sentences that describe how samples will
 * be written. formatSummary builds the short format phrase, and the two conversion notes wrap it
 * when audio.convert is set; otherwise both fall back to keptFilesNote. Limits pass through
 * usableLimit, so a maximum length that cannot be shown drops out of the sentence instead of
 * printing a wrong number. The methods only read the profile and keep no state.
 */
#include <cmath>
#include <cstdint>

#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Support/Text/LocaleNumber.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace velk {
namespace {

// The length limit as whole seconds, when it is one a sentence can show:
// tested before the conversion, which would be undefined out of range.
std::optional<std::int64_t> usableLimit(const DeviceProfile::Audio& audio) {
    if (!audio.maxSeconds) return std::nullopt;
    const double seconds = *audio.maxSeconds;
    // The bound is 2 to the power 63, the first double past the int64 range, so it is refused by
    // >= and not by >. NaN and infinity fail isfinite.
    if (!std::isfinite(seconds) || seconds < 0 || seconds >= 9'223'372'036'854'775'808.0) return std::nullopt;
    // The cast drops the fraction, so a limit of 11.9 reads as 11 seconds.
    return static_cast<std::int64_t>(seconds);
}

// "44.1" for 44,100 Hz, in the current locale.
std::string kilohertzText(double sampleRate) { return LocaleNumber::decimal(sampleRate / 1000, 1); }

}  // namespace

std::string DeviceProfile::formatSummary() const {
    if (!audio.convert) return "any bit depth and sample rate";
    const std::string depth = audio.bitDepth == 32 ? "32-bit float" : NumberText::integer(audio.bitDepth) + "-bit";
    // Each choice carries its own leading space or comma because it follows "kHz" directly: 16
    // bits, 44,100 Hz and mono give "16-bit, 44.1 kHz mono".
    const std::string channels = audio.mono ? " mono" : audio.stereo ? " stereo" : ", mono or stereo";
    return depth + ", " + kilohertzText(audio.sampleRate) + " kHz" + channels;
}

std::string DeviceProfile::conversionNote(bool joined, bool matchLevels) const {
    if (!audio.convert) return keptFilesNote(matchLevels);
    const std::string summary = formatSummary();
    // This case comes before the plain joined one, which would otherwise catch it and claim that
    // levels are kept.
    if (joined && matchLevels)
        return "Each sound is brought to the same level, then joined as " + summary +
               " with trims and sound edits applied.";
    if (joined)
        return "Joined files keep each sound's own level, as " + summary + " with trims and sound edits applied.";
    if (const auto limit = usableLimit(audio))
        return "Written as " + summary + ", cut at " + NumberText::integer(*limit) +
               " seconds, with trims and sound edits applied.";
    return "Written as " + summary + ", with trims and sound edits applied.";
}

std::optional<std::string> DeviceProfile::cardNote() const {
    if (!recognition.writesWhileRunning) return std::nullopt;
    return "Take the card out of the module (" + shortName + ") before sending, and put it back when done.";
}

std::string DeviceProfile::collectionConversionNote(bool matchLevels) const {
    if (!audio.convert) return keptFilesNote(matchLevels);
    const auto limit = usableLimit(audio);
    const std::string converted =
        limit ? "Samples are converted to " + formatSummary() + " and cut at " + NumberText::integer(*limit) +
                    " seconds."
              : "Samples are converted to " + formatSummary() + ".";
    return converted + " " + (matchLevels ? "Trims are applied and levels matched." : "Trims are applied.");
}

std::string DeviceProfile::joinedArrangementNote() const {
    if (const auto limit = usableLimit(audio))
        return "Joins into as few files as possible (" + NumberText::integer(*limit) +
               " seconds max, with cues), one file per bank.";
    return "Joins into as few files as possible, with cues, one file per bank.";
}

std::string DeviceProfile::keptFilesNote(bool matchLevels) const {
    if (matchLevels)
        return "Written as WAV at each file's own bit depth and sample rate, with trims, sound edits, and levels "
               "matched.";
    return "Files are copied as they are; trimmed or edited samples are written as WAV.";
}

}  // namespace velk
