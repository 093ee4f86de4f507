/*
 * Judges proposed set and bank names and words the findings for the user. A set name can be
 * blocked because it becomes part of a folder name, while a bank name only draws warnings about
 * how it will be shown. checkSetName starts from folderNameBlockers, which setFolder also
 * consults, so a blocker added there stops the folder name from being formed as well.
 * checkBankName compares the name with what moduleShows makes of it.
 */
#include "VelkCore/Features/Devices/Profiles/DeviceNameChecks.hpp"

#include <algorithm>
#include <set>

#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceNameText.hpp"
#include "VelkCore/Support/Text/Joined.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/Plural.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {
namespace {

// Uses the same character count as the length tests that lead to this phrase, so the number shown
// agrees with the limit it is compared to.
std::string characterPhrase(std::string_view name) {
    return Plural::count(static_cast<std::int64_t>(UnicodeText::characterCount(name)), "%lld character",
                         "%lld characters");
}

}  // namespace

std::string DeviceNameReport::message() const {
    if (isClean()) return rule;
    std::vector<std::string> lines = blockers;
    lines.insert(lines.end(), warnings.begin(), warnings.end());
    return joined(lines, "\n") + "\n\n" + rule;
}

std::vector<std::string> DeviceLayout::folderNameBlockers(std::string_view name) {
    std::vector<std::string> blockers;
    if (UnicodeText::trimmingWhitespaces(name).empty()) blockers.emplace_back("A set needs a name.");
    // The set drops repeats and sorts by byte value, so "a?b*?" reports “*” and then “?”. Looking
    // at single bytes is enough: the forbidden characters are ASCII, and no byte of a longer UTF-8
    // sequence is.
    std::set<char> found;
    for (const char c : name)
        if (forbiddenFolderCharacters.find(c) != std::string_view::npos) found.insert(c);
    if (!found.empty()) {
        std::vector<std::string> quoted;
        for (const char c : found) quoted.push_back("“" + std::string(1, c) + "”");
        blockers.push_back("A folder name cannot contain " + joined(quoted, " ") + ".");
    }
    if (DeviceNameText::hasControlCharacter(name))
        blockers.emplace_back("A folder name cannot contain control characters.");
    return blockers;
}

std::string DeviceLayout::setRule() const {
    std::vector<std::string> characters;
    for (const char c : forbiddenFolderCharacters) characters.emplace_back(1, c);
    return "Set names: the module reads “" + setPrefix() + "” followed by at most " +
           NumberText::integer(maxSetNameLength()) + " characters, and up to " + NumberText::integer(maxSets()) +
           " sets on a stick. Folder names cannot contain " + joined(characters, " ") +
           ". Your text is kept exactly as typed.";
}

std::string DeviceLayout::bankRule() const {
    // The file name comes from bankLayout, which gives an empty one without banks, where banks_
    // could not be dereferenced.
    return "Bank names: the module shows the first " + NumberText::integer(maxNameLength()) +
           " ASCII characters of a bank's name (its " + bankLayout().infoFile +
           "). Your text is kept exactly as typed.";
}

std::string DeviceLayout::moduleShows(std::string_view bankName) const {
    std::string shown;
    for (const char32_t c : DeviceNameText::scalars(bankName))
        if (c >= 32 && c < 127) shown.push_back(static_cast<char>(c));
    // The cut follows the filter, so dropped characters do not use up the length: "Café1" at
    // length 4 gives "Caf1". Each kept character is one byte, so size and character count agree. A
    // negative length counts as 0.
    shown.resize(std::min(shown.size(), static_cast<std::size_t>(std::max<std::int64_t>(maxNameLength(), 0))));
    return shown;
}

DeviceNameReport DeviceLayout::checkSetName(std::string_view name, const std::vector<std::string>& existing,
                                            const std::optional<std::string>& renaming) const {
    DeviceNameReport report;
    report.rule = setRule();
    report.blockers = folderNameBlockers(name);
    const auto taken = std::find_if(existing.begin(), existing.end(), [&](const std::string& set) {
        // The set being renamed is skipped by exact match, so "drums" can become "Drums", while
        // another set that differs only in case still blocks.
        return UnicodeText::equalIgnoringCase(set, name) && (!renaming || set != *renaming);
    });
    if (taken != existing.end()) report.blockers.push_back("A set named “" + std::string(name) + "” already exists.");
    // Too many characters give a warning and not a blocker, so setFolder still accepts the name.
    if (static_cast<std::int64_t>(UnicodeText::characterCount(name)) > maxSetNameLength())
        report.warnings.push_back("“" + std::string(name) + "” has " + characterPhrase(name) +
                                  "; the module expects at most " + NumberText::integer(maxSetNameLength()) + ".");
    return report;
}

DeviceNameReport DeviceLayout::checkBankName(std::string_view name) const {
    DeviceNameReport report;
    report.rule = bankRule();
    const std::string shown = moduleShows(name);
    // Equality means that nothing is lost, so the report stays clean. Past this point the closing
    // warning is added in each case, which covers a name altered only by a dropped control
    // character.
    if (shown == name) return report;
    if (static_cast<std::int64_t>(UnicodeText::characterCount(name)) > maxNameLength())
        report.warnings.push_back("“" + std::string(name) + "” has " + characterPhrase(name) + "; the module shows " +
                                  NumberText::integer(maxNameLength()) + ".");
    const std::u32string scalars = DeviceNameText::scalars(name);
    if (std::any_of(scalars.begin(), scalars.end(), [](char32_t c) { return c > 127; }))
        report.warnings.emplace_back("The module can only show plain ASCII characters.");
    report.warnings.push_back("It will show “" + shown + "”.");
    return report;
}

}  // namespace velk
