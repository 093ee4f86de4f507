/*
 * Works only from the arguments and keeps nothing between calls, so the functions can be asked in
 * any order. The sheet's half turns a split analysis into rows, a summary and enabled states, and
 * converts between settings and slider positions. The strip's half scales piece times to x
 * positions for drawing and turns an x back into a piece for clicks. Pieces are indexed from 0
 * throughout, while the texts and band numbers count from 1.
 */
#include "VelkStudio/Composition/Music/SplitSheetValues.hpp"

#include <algorithm>
#include <cmath>
#include <variant>

#include "VelkCore/Features/Recording/Split/SplitRegion.hpp"
#include "VelkCore/Features/Recording/Split/SplitSettings.hpp"
#include "VelkCore/Support/Files/FileName.hpp"
#include "VelkCore/Support/Text/LocaleNumber.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkStudio/Composition/Format.hpp"

namespace velk {

namespace {

std::string piecesPhrase(std::int64_t n) { return Plural::count(n, "%lld piece", "%lld pieces"); }

// The stem of a numbered file name, without its ".wav".
std::string splitStemNumbered(const std::string& base, std::int64_t number) {
    std::string name = FileName::numbered(base, number);
    constexpr std::string_view wav = ".wav";
    // The size is checked first because the subtraction would wrap round for a name shorter than
    // the extension, and compare would then throw.
    if (name.size() >= wav.size() && name.compare(name.size() - wav.size(), wav.size(), wav) == 0)
        name.resize(name.size() - wav.size());
    return name;
}

}  // namespace

std::string SplitSheetValues::title(std::size_t recordings) {
    if (recordings == 1) return "Split Recording";
    return "Split " + std::to_string(recordings) + " Recordings";
}

int SplitSheetValues::listHeight(std::size_t entries) {
    // An empty list keeps the height of one row, 30. Four entries give 108; five would give 134
    // and are held at 112.
    const std::size_t rows = std::max<std::size_t>(entries, 1);
    const std::size_t natural = rows * SplitSheetMetrics::rowHeight + 4;
    return int(std::min<std::size_t>(natural, SplitSheetMetrics::listMaximum));
}

bool SplitSheetValues::listScrolls(std::size_t entries) {
    // The same sum as in listHeight, so the two must change together. The one-row minimum is not
    // needed here, as it stays far below the limit.
    return entries * SplitSheetMetrics::rowHeight + 4 > std::size_t(SplitSheetMetrics::listMaximum);
}

SplitSheetValues::Row SplitSheetValues::row(const SplitAnalysis::Entry& entry) {
    Row result;
    result.name = entry.source.name;
    // An entry without a duration leaves the length empty.
    if (const auto duration = entry.duration()) result.length = Format::duration(*duration);
    // An entry that is neither failed nor ready keeps the defaults: measuring, with no status
    // text. A ready one without spans still counts as pieces, with a count of zero.
    if (std::holds_alternative<SplitAnalysis::Failed>(entry.state)) {
        result.status = Row::Status::failed;
        result.statusText = std::string(SplitSheetTexts::couldNotRead);
    } else if (std::holds_alternative<SplitAnalysis::Ready>(entry.state)) {
        result.status = Row::Status::pieces;
        result.statusText = piecesPhrase(std::int64_t(entry.spans.size()));
    }
    return result;
}

// The result points into the analysis's own list, so look it up again after the analysis changes
// instead of keeping it.
const SplitAnalysis::Entry* SplitSheetValues::entry(const SplitAnalysis& analysis,
                                                     const std::optional<std::string>& id) {
    if (!id) return nullptr;
    for (const auto& each : analysis.entries())
        if (each.id == *id) return &each;
    return nullptr;
}

std::string_view SplitSheetValues::previewTitle(bool running) {
    return running ? SplitSheetTexts::stop : SplitSheetTexts::preview;
}

// A running preview keeps the button enabled even when the shown recording has no pieces, or it
// could not be stopped.
bool SplitSheetValues::previewEnabled(std::size_t shownPieces, bool running) { return running || shownPieces > 0; }

std::optional<std::string> SplitSheetValues::pieceLine(std::optional<std::int64_t> playing, std::size_t shownPieces) {
    if (!playing) return std::nullopt;
    // The index counts from 0: 1 with three pieces reads "Piece 2 of 3".
    return "Piece " + std::to_string(*playing + 1) + " of " + std::to_string(shownPieces);
}

std::optional<std::string> SplitSheetValues::longPieceNote(const SplitAnalysis& analysis,
                                                           const std::optional<std::string>& shown) {
    if (!shown || !analysis.hasPieceTooLongToPreview(*shown)) return std::nullopt;
    // Seconds become whole minutes, with any fraction dropped.
    const auto minutes = std::int64_t(SplitAnalysis::longestPreviewedPiece / 60);
    return "Previews the first " + std::to_string(minutes) + " minutes; the full file is still written.";
}

double SplitSheetValues::sensitivityPosition(float levelDB) {
    // The scale runs backwards, as a lower level means a higher sensitivity: -50 dB gives 30 / 60,
    // the middle. The result is not clamped, so a level outside the limits lands outside 0 to 1.
    return (double(SplitSettings::maximumLevelDB) - double(levelDB)) /
           double(SplitSettings::maximumLevelDB - SplitSettings::minimumLevelDB);
}

// Halves round away from zero: -49.5 reads "-50 dB".
std::string SplitSheetValues::levelText(float levelDB) { return std::to_string(std::lround(levelDB)) + " dB"; }

std::string SplitSheetValues::levelAccessibleValue(float levelDB) {
    return std::to_string(std::lround(levelDB)) + " decibels";
}

double SplitSheetValues::minimumSilencePosition(double seconds) {
    constexpr double low = SplitSettings::minimumSilenceLowest;
    constexpr double high = SplitSettings::minimumSilenceHighest;
    // Equal distances on the slider multiply the time by equal factors, which leaves room for fine
    // choices among short silences. About 0.32 s sits in the middle. Zero seconds has a logarithm
    // of minus infinity, which the clamp turns into 0.
    return std::clamp(std::log(seconds / low) / std::log(high / low), 0.0, 1.0);
}

double SplitSheetValues::minimumSilenceSeconds(double position) {
    constexpr double low = SplitSettings::minimumSilenceLowest;
    constexpr double high = SplitSettings::minimumSilenceHighest;
    // The inverse of minimumSilencePosition: 0.5 gives 0.02 × √250, about 0.32 s. Both must use
    // the same limits, or the slider would not return to the value it set.
    return low * std::pow(high / low, std::clamp(position, 0.0, 1.0));
}

std::string SplitSheetValues::minimumSilenceText(double seconds) { return LocaleNumber::decimal(seconds, 2); }

std::optional<double> SplitSheetValues::parseMinimumSilence(std::string_view text) {
    return LocaleNumber::parseDecimal(text);
}

std::string SplitSheetValues::namesLine(std::string_view typedName) {
    // The typed text goes through SplitNaming first, so the line shows the base name that comes
    // out of it, not the raw text.
    const std::string base = SplitNaming::baseName(typedName);
    return "Named " + splitStemNumbered(base, 1) + ", " + splitStemNumbered(base, 2) + ", …";
}

SplitSheetValues::Summary SplitSheetValues::summary(const SplitAnalysis& analysis) {
    Summary result;
    // Measuring is tested first, so no verdict is given while the counts can still change.
    if (analysis.isMeasuring()) {
        result.kind = Summary::Kind::measuring;
        result.text = std::string(SplitSheetTexts::listening);
        return result;
    }
    const auto& entries = analysis.entries();
    // One recording that did not fail is enough. An empty list has none and therefore ends as
    // unreadable.
    const bool someRead = std::any_of(entries.begin(), entries.end(), [](const SplitAnalysis::Entry& each) {
        return !std::holds_alternative<SplitAnalysis::Failed>(each.state);
    });
    if (!someRead) {
        result.kind = Summary::Kind::unreadable;
        result.text = std::string(SplitSheetTexts::unreadable);
        return result;
    }
    const std::int64_t total = analysis.totalPieces();
    // At least one recording was read, but no piece came out of any.
    if (total == 0) {
        result.kind = Summary::Kind::noPieces;
        result.text = std::string(SplitSheetTexts::noPieces);
        return result;
    }
    result.kind = Summary::Kind::pieces;
    result.text = piecesPhrase(total) + " from " +
                  Plural::count(analysis.recordingsWithPieces(), "%lld recording", "%lld recordings");
    if (analysis.isLargeBatch())
        result.warning = "That makes " + std::to_string(total) +
                         " files. Raise the minimum silence or lower the sensitivity.";
    return result;
}

bool SplitSheetValues::canChooseFolder(const SplitAnalysis& analysis, bool flowRunning) {
    // Pieces may already be counted while other recordings are still measured, so both conditions
    // are needed.
    return analysis.totalPieces() > 0 && !analysis.isMeasuring() && !flowRunning;
}

bool SplitSheetValues::spaceTogglesPreview(bool typingInField, std::size_t shownPieces, bool previewRunning) {
    if (typingInField) return false;
    return shownPieces > 0 || previewRunning;
}

// ---- The strip

std::vector<SplitBand> SplitStrip::bands(double width, double duration, const std::vector<TimeSpan>& spans,
                                         std::optional<std::int64_t> playing) {
    std::vector<SplitBand> result;
    // Written as a negation so that a NaN duration also yields no bands. It also keeps the
    // division below from dividing by zero.
    if (!(duration > 0)) return result;
    const double scale = width / duration;
    result.reserve(spans.size());
    for (std::size_t i = 0; i < spans.size(); ++i) {
        SplitBand band;
        band.x0 = scale * spans[i].start;
        // A very short piece is still drawn 1 wide. At 5 points a second, a piece from 10 to 10.1
        // s would span 50 to 50.5 and is drawn to 51.
        band.x1 = std::max(scale * spans[i].end, band.x0 + 1);
        band.playing = playing && *playing == std::int64_t(i);
        band.fillOpacity = band.playing ? 0.38 : 0.13;
        band.edgeOpacity = band.playing ? 1.0 : 0.7;
        band.edgeWidth = band.playing ? 1.5 : 1.0;
        // At 5 points a second a piece needs 2.8 s to get its number.
        if (band.x1 - band.x0 >= SplitStripMetrics::numberedWidth) band.number = std::int64_t(i) + 1;
        result.push_back(band);
    }
    return result;
}

bool SplitStrip::drawsWaveform(bool hasPeaks, double duration) { return hasPeaks && duration > 0; }

// The spinner gives way as soon as the first piece is there, even if measuring goes on.
bool SplitStrip::showsSpinner(bool isMeasuring, std::size_t pieces) { return isMeasuring && pieces == 0; }

bool SplitStrip::clickPlays(double duration, std::size_t pieces) { return duration > 0 && pieces > 0; }

std::int64_t SplitStrip::pieceAt(double x, double width, double duration, const std::vector<TimeSpan>& spans) {
    // This 0 names no real piece, so ask clickPlays before using the index.
    if (spans.empty()) return 0;
    // A width under 1 counts as 1, which avoids dividing by zero before the strip has a size.
    const double t = x / std::max(width, 1.0) * duration;
    // The start belongs to a piece and the end does not, so where two pieces touch the later one
    // is found.
    for (std::size_t i = 0; i < spans.size(); ++i)
        if (spans[i].start <= t && spans[i].end > t) return std::int64_t(i);
    if (spans.size() == 1) return 0;
    std::size_t best = 0;
    double bestDistance = 0;
    for (std::size_t i = 0; i < spans.size(); ++i) {
        // No piece contains t here, so it lies before the start or at or after the end, and the
        // distance is never negative. With pieces 0 to 2 and 5 to 8, t = 3 is 1 from the first and
        // 2 from the second, so the first wins.
        const double distance = spans[i].start > t ? spans[i].start - t : t - spans[i].end;
        if (i == 0 || distance < bestDistance) {
            best = i;
            bestDistance = distance;
        }
    }
    return std::int64_t(best);
}

std::string SplitStrip::accessibleLabel(std::string_view name) { return "Waveform of " + std::string(name); }

std::string SplitStrip::accessibleValue(std::size_t pieces) { return piecesPhrase(std::int64_t(pieces)); }

}  // namespace velk
