/*
 * Turns one SampleRecord into the texts of the library table's cells and lists the table's columns
 * with their cell functions. The SampleTexts functions and the public static helpers do the
 * formatting, and the small cell functions adapt them, or a record's own accessor, to the one
 * signature that a column stores. The column list is built once on first use, and the id map
 * points into it, so both live until the program ends. A missing value mostly becomes an empty
 * string, though some columns show a word or a dash instead.
 */
#include "VelkStudio/Composition/Library/LibraryColumn.hpp"

#include <unicode/datefmt.h>
#include <unicode/locid.h>

#include <cctype>
#include <cmath>
#include <memory>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Support/Text/ByteCountText.hpp"
#include "VelkCore/Support/Text/ICUStrings.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkStudio/Composition/Format.hpp"

namespace velk {

namespace {

// Halves go away from zero, so 2.5 gives 3 and -2.5 gives -3. The cast needs a finite value within
// the integer's range, which is why the callers with optional readings test std::isfinite first.
std::int64_t roundedAway(double value) {
    return static_cast<std::int64_t>(std::round(value));
}

// n tenths as "12.3", the sign left to the caller.
std::string tenths(std::int64_t n) {
    // 123 gives "12" and "3". A value from -9 to -1 would lose its sign here because its integer
    // quotient is 0, so levelText passes the magnitude and writes the minus itself.
    return NumberText::integer(n / 10) + "." + NumberText::integer(std::llabs(n % 10));
}

}  // namespace

namespace SampleTexts {

std::string bpmText(const SampleRecord& record) {
    const auto value = record.effectiveBPM();
    // The finite test has to come before the conversions to an integer below, which are undefined
    // for NaN and infinity.
    if (!value || !std::isfinite(*value)) return "";
    std::string text;
    // A whole tempo drops its decimal: 120.0 reads "120", while 92.46 becomes 925 tenths and reads
    // "92.5".
    if (*value == std::trunc(*value)) {
        text = NumberText::integer(static_cast<std::int64_t>(*value));
    } else {
        text = tenths(roundedAway(*value * 10));
    }
    return record.bpmManual ? text + "*" : text;
}

std::string levelText(const SampleRecord& record) {
    if (!record.loudnessDB || !std::isfinite(*record.loudnessDB)) return "";
    // The sign is taken after rounding, so a level of -0.04 rounds to 0 tenths and reads "0.0 dB",
    // not "-0.0 dB". A level of -12.34 becomes -123 tenths and reads "-12.3 dB".
    const std::int64_t n = roundedAway(*record.loudnessDB * 10);
    std::string text = n < 0 ? "-" : "";
    text += tenths(std::llabs(n));
    return text + " dB";
}

std::string brightnessText(const SampleRecord& record) {
    const auto hz = record.centroidHz;
    if (!hz || !std::isfinite(*hz) || *hz <= 0) return "";
    // Dividing by 100 gives tenths of a kilohertz directly: 2449 Hz becomes 24.49, rounds to 24
    // and reads "2.4 kHz".
    if (*hz >= 1000) return tenths(roundedAway(*hz / 100)) + " kHz";
    return NumberText::integer(roundedAway(*hz)) + " Hz";
}

std::string typeText(const SampleRecord& record) {
    if (record.isFieldRecording()) return "Field recording";
    // The loop flag has three states. Unset gives no text, which is different from false, the
    // one-shot. A field recording has already returned, whatever its flag says.
    if (!record.isLoop) return "";
    return *record.isLoop ? "Loop" : "One-shot";
}

}  // namespace SampleTexts

// Zero leaves the cell empty, and grouping of digits starts at 1000.
std::string LibraryColumn::plainCount(std::int64_t count) {
    if (count == 0) return "";
    if (count < 1000) return NumberText::integer(count);
    return Plural::grouped(count);
}

std::string LibraryColumn::timesCount(std::int64_t count) {
    // Zero is handled here because plainCount would give an empty string and leave a lone
    // multiplication sign.
    return count == 0 ? "\u2013" : plainCount(count) + "\u00D7";
}

std::string LibraryColumn::rateText(double sampleRate) {
    // 44100 is divided to 44.1 before the unit is added. Zero, negative and NaN rates all fail the
    // comparison and give an empty text.
    return sampleRate > 0 ? NumberText::shortest(sampleRate / 1000) + " kHz" : "";
}

std::string LibraryColumn::channelText(int channels) {
    switch (channels) {
    case 0: return "";
    case 1: return "Mono";
    case 2: return "Stereo";
    default: return NumberText::integer(channels) + " ch";
    }
}

std::string LibraryColumn::modifiedText(double mtime) {
    // One formatter per thread and locale: making one costs far more than a cell.
    thread_local std::string formatterLocale;
    // Being thread_local also keeps a formatter from being used by two threads at once, so this
    // needs no lock.
    thread_local std::unique_ptr<icu::DateFormat> formatter;
    const icu::Locale& locale = icu::Locale::getDefault();
    // The locale name is compared on every call, so a change of ICU's default locale takes effect
    // at the next cell drawn on each thread.
    if (!formatter || formatterLocale != locale.getName()) {
        formatter.reset(icu::DateFormat::createDateInstance(icu::DateFormat::kMedium, locale));
        formatterLocale = locale.getName();
    }
    // ICU can return null here. The cell is then empty, and the null test above makes the next
    // call try again even though the locale name already matches.
    if (!formatter) return "";
    icu::UnicodeString text;
    // ICU dates count milliseconds since 1970, so mtime is taken as seconds since then and scaled.
    formatter->format(mtime * 1000.0, text);
    return icutext::toUTF8(text);
}

namespace {

std::string nameCell(const SampleRecord& r) { return r.name; }
std::string lengthCell(const SampleRecord& r) { return Format::duration(r.duration); }
std::string keyCell(const SampleRecord& r) { return r.keyName.value_or(""); }
std::string categoryCell(const SampleRecord& r) {
    const auto category = r.effectiveCategory();
    // A record without an effective category gets an empty cell.
    return category ? SoundCategories::displayName(*category) : "";
}
std::string moodCell(const SampleRecord& r) { return r.moodText(); }
std::string cuesCell(const SampleRecord& r) { return LibraryColumn::plainCount(r.cueCount); }
std::string usesCell(const SampleRecord& r) { return LibraryColumn::timesCount(r.useCount); }
std::string playsCell(const SampleRecord& r) { return LibraryColumn::timesCount(r.playCount); }
// A lastPlayed that tests false reads "Never", so this cell is never left blank for lack of a
// date.
std::string lastPlayedCell(const SampleRecord& r) { return r.lastPlayed ? Format::date(r.lastPlayed) : "Never"; }
std::string tagsCell(const SampleRecord& r) { return r.tagsText(); }
std::string folderCell(const SampleRecord& r) { return r.folderText(); }
std::string formatCell(const SampleRecord& r) {
    std::string text = r.ext;
    // The cast to unsigned char is required, since std::toupper is undefined for negative values
    // and plain char may be signed. It works byte by byte, so it is meant for plain ASCII
    // extensions.
    for (char& c : text) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
    return text;
}
std::string rateCell(const SampleRecord& r) { return LibraryColumn::rateText(r.sampleRate); }
std::string channelsCell(const SampleRecord& r) { return LibraryColumn::channelText(r.channels); }
std::string sizeCell(const SampleRecord& r) { return fileSizeText(r.size); }
std::string modifiedCell(const SampleRecord& r) { return LibraryColumn::modifiedText(r.mtime); }

}  // namespace

const std::vector<LibraryColumn>& LibraryColumn::all() {
    using C = Column;
    // The values are positional: sort, title, width, minimum width, hidden by default, monospaced
    // digits, truncated at the head, cell text. Folder, for example, is 140 wide, shrinks to 60,
    // starts hidden and loses the start of its text first. The order of the rows is also the order
    // of the header menu and of the stored hidden ids.
    static const std::vector<LibraryColumn> columns{
        {C::name, "Name", 260, 180, false, false, false, nameCell},
        {C::length, "Length", 60, 60, false, true, false, lengthCell},
        {C::bpm, "BPM", 52, 52, false, true, false, SampleTexts::bpmText},
        {C::key, "Key", 72, 40, false, false, false, keyCell},
        {C::level, "Level", 70, 70, false, true, false, SampleTexts::levelText},
        {C::bright, "Bright", 72, 72, false, true, false, SampleTexts::brightnessText},
        {C::category, "Category", 90, 60, false, false, false, categoryCell},
        {C::mood, "Mood", 110, 60, false, false, false, moodCell},
        {C::cues, "Cues", 44, 44, false, true, false, cuesCell},
        {C::uses, "Uses", 72, 72, false, false, false, usesCell},
        {C::plays, "Heard", 72, 72, false, true, false, playsCell},
        {C::lastPlayed, "Last Heard", 110, 80, false, false, false, lastPlayedCell},
        {C::tags, "Tags", 120, 60, true, false, false, tagsCell},
        {C::folder, "Folder", 140, 60, true, false, true, folderCell},
        {C::format, "Format", 52, 52, true, false, false, formatCell},
        {C::rate, "Rate", 68, 68, true, true, false, rateCell},
        {C::channels, "Ch", 52, 52, true, false, false, channelsCell},
        {C::size, "Size", 68, 68, true, true, false, sizeCell},
        {C::modified, "Modified", 96, 70, true, false, false, modifiedCell},
    };
    return columns;
}

const std::map<std::string, const LibraryColumn*, std::less<>>& LibraryColumn::byID() {
    static const auto map = [] {
        std::map<std::string, const LibraryColumn*, std::less<>> ids;
        // The map stores addresses of the vector's elements. They stay valid because that vector
        // is static and const, so it is never resized. The transparent std::less<> lets callers
        // look up a string_view without building a string.
        for (const auto& column : all()) ids.emplace(std::string(column.id()), &column);
        return ids;
    }();
    return map;
}

}  // namespace velk
