/*
 * Prints the sentence a screen reader would speak for a piano-roll note or for the sound map,
 * without opening a window. The first argument picks the mode, spokenArgs() sorts the rest into
 * three required values and the options of that mode, and the small parsers turn text into
 * numbers. The sentence itself comes from SpokenDescriptions. Bad input at any step is thrown as a
 * runtime_error that quotes the argument or says what is needed.
 */
#include <nlohmann/json.hpp>

#include <unicode/locid.h>

#include <cstdint>
#include <optional>
#include <stdexcept>
#include <string>

#include "Command.hpp"
#include "VelkCore/Features/App/Support/SpokenDescriptions.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace {

std::int64_t spokenWhole(const std::string& text) {
    if (const auto parsed = velk::NumberText::parseInt(text)) return *parsed;
    throw std::runtime_error("Not a whole number: " + text);
}

double spokenNumber(const std::string& text) {
    if (const auto parsed = velk::NumberText::parseDouble(text)) return *parsed;
    throw std::runtime_error("Not a number: " + text);
}

// Parses at 64 bits and then checks the range, so 2147483648 is reported as out of range instead
// of wrapping to a negative number in the cast.
int spokenInt(const std::string& text) {
    const auto value = spokenWhole(text);
    if (value < INT32_MIN || value > INT32_MAX) throw std::runtime_error("Out of range: " + text);
    return static_cast<int>(value);
}

// The three values after the mode, then named options that may follow.
struct SpokenArgs {
    std::string first, second, third;
    // Empty means the option was not given. steps can be filled only for a note, selected and
    // group only for the map.
    std::optional<std::string> steps, selected, group;
};

SpokenArgs spokenArgs(const velkdev::Args& args, bool note) {
    // The mode itself is args[0], so three values make at least four arguments.
    if (args.size() < 4) throw std::runtime_error(std::string(note ? "--note" : "--map") + " needs three values.");
    SpokenArgs out{args[1], args[2], args[3], {}, {}, {}};
    // Options come in pairs of name and value, hence the step of 2. If a name is repeated, the
    // last value stays.
    for (std::size_t i = 4; i < args.size(); i += 2) {
        const std::string& name = args[i];
        // An option of the other mode finds no slot: --steps after --map gives null and is refused
        // as unknown, the same as a misspelt name.
        std::optional<std::string>* slot = note && name == "--steps"     ? &out.steps
                                           : !note && name == "--selected" ? &out.selected
                                           : !note && name == "--group"    ? &out.group
                                                                           : nullptr;
        if (slot == nullptr) throw std::runtime_error("Unknown argument: " + name);
        if (i + 1 >= args.size()) throw std::runtime_error(name + " needs a value.");
        *slot = args[i + 1];
    }
    return out;
}

VELKDEV_COMMAND("spoken", "--note PITCH START LENGTH [--steps N] | --map SHOWN TOTAL GROUPS [--selected NAME] [--group NAME]",
                "the sentence a screen reader speaks for a piano-roll note or the sound map, in en_US",
                [](const velkdev::Args& args) {
                    // Counts grouped as the application shows them in English.
                    UErrorCode status = U_ZERO_ERROR;
                    // Sets ICU's default for the whole process, so it comes before any sentence is
                    // built.
                    icu::Locale::setDefault(icu::Locale("en_US"), status);
                    return velkdev::single([&] {
                        // The mode has to be the first argument. The emptiness test comes before
                        // args[0] is read, here and in the check below.
                        const bool note = !args.empty() && args[0] == "--note";
                        if (!note && (args.empty() || args[0] != "--map"))
                            throw std::runtime_error("Give --note or --map.");
                        const auto given = spokenArgs(args, note);
                        if (note) {
                            // A note is described against 16 steps unless --steps says otherwise.
                            const int steps = given.steps ? spokenInt(*given.steps) : 16;
                            return velkdev::Json{
                                {"sentence", velk::SpokenDescriptions::melodyNote(
                                                 spokenInt(given.first), spokenNumber(given.second),
                                                 spokenNumber(given.third), steps)}};
                        }
                        // The three map counts stay 64-bit, while a note's pitch and steps must
                        // fit an int.
                        return velkdev::Json{
                            {"sentence", velk::SpokenDescriptions::soundMap(spokenWhole(given.first),
                                                                            spokenWhole(given.second),
                                                                            spokenWhole(given.third), given.selected,
                                                                            given.group)}};
                    });
                });

}  // namespace
