/*
 * Checks a device profile against the rules it must meet before it can be used, and reports each
 * broken rule as a sentence for the reader. DeviceProfile::problems runs the checks in a fixed
 * order and passes one vector through the helpers, which append to it, so several faults show up
 * together. The helpers for cues, banks and the pool run only when that part is present. Names and
 * paths from the profile are tested through isSafeName, so one definition of a plain name covers
 * markers, folders and prefixes. A profile is usable exactly when the list comes back empty.
 */
#include <algorithm>
#include <array>
#include <cmath>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Devices/Profiles/DeviceNameText.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Features/Music/Join/JoinPlanner.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {
namespace {

using Banks = DeviceProfile::Banks;
using SlotKind = Banks::SlotKind;
using Structure = DeviceProfile::Recognition::Structure;

// Device names that Windows reserves, built once on first use. They are stored in lowercase, so a
// caller must lowercase its text before looking it up.
const std::set<std::string>& reservedNames() {
    static const std::set<std::string> names = [] {
        std::set<std::string> made{"con", "prn", "aux", "nul"};
        for (char digit = '1'; digit <= '9'; ++digit) {
            made.insert(std::string("com") + digit);
            made.insert(std::string("lpt") + digit);
        }
        return made;
    }();
    return names;
}

// Refuses surrounding whitespace and empty text: "Bank " trims to 4 characters against 5 and
// fails. plainPrefix accepts that same text, since a number may follow the space.
bool plainName(std::string_view text) { return DeviceProfile::isSafeName(text, false); }
bool plainPrefix(std::string_view text) { return DeviceProfile::isSafeName(text, true); }

// substr clamps to the length of the text, so a text shorter than start simply compares unequal.
bool startsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }
// The size test must come first: without it the subtraction would wrap round for a short text and
// substr would throw.
bool endsWith(std::string_view text, std::string_view end) {
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

// Splits at "/" keeping empty components.
std::vector<std::string_view> pathComponents(std::string_view text) {
    // The parts are views into the caller's text and must not outlive it. Empty text gives one
    // empty part, and "/a" gives an empty part and then "a".
    std::vector<std::string_view> parts;
    while (true) {
        const std::size_t slash = text.find('/');
        // On the last part slash is npos, and substr then takes all that remains.
        parts.push_back(text.substr(0, slash));
        if (slash == std::string_view::npos) return parts;
        text.remove_prefix(slash + 1);
    }
}

// Removes one trailing "/" or one leading "*.", never both, then holds each path part to the plain
// name rule. "samples/" is tested as "samples" and "*.wav" as "wav", while "/" leaves an empty
// part and fails, and "*.a/" fails because its star stays.
bool markerIsPlain(std::string_view marker) {
    if (endsWith(marker, "/"))
        marker.remove_suffix(1);
    else if (startsWith(marker, "*."))
        marker.remove_prefix(2);
    const auto parts = pathComponents(marker);
    return std::all_of(parts.begin(), parts.end(), [](std::string_view part) { return plainName(part); });
}

bool isFileType(std::string_view type) {
    if (type.empty() || type.size() > 8) return false;
    // Explicit ASCII ranges keep the answer independent of the locale and well defined for
    // negative char values. ".wav" fails on its dot.
    return std::all_of(type.begin(), type.end(), [](char c) {
        return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
    });
}

// An empty list passes, so a profile may leave its file types out.
bool allFileTypes(const std::vector<std::string>& types) { return std::all_of(types.begin(), types.end(), isFileType); }

bool isBlankName(std::string_view text) { return UnicodeText::trimmingWhitespaces(text).empty(); }

// Both ends are allowed values: outside(64, 1, 64) is false and outside(65, 1, 64) is true.
bool outside(std::int64_t value, std::int64_t low, std::int64_t high) { return value < low || value > high; }

constexpr std::string_view prefixMessage = "Bank and set folder prefixes must be plain text without “/”.";
constexpr std::string_view infoFileMessage = "The bank name file must be a plain file name.";
constexpr std::string_view fileTypeMessage = "File types must be plain letters and digits, without the dot.";

// Needs r.structure to be set, as it is dereferenced without a test. Each way of recognizing a
// drive without relying on markers alone demands one exact profile shape, and a mismatch adds a
// single message however many parts of it differ.
void addStructureProblem(const DeviceProfile& p, std::vector<std::string>& out) {
    const auto& r = p.recognition;
    const auto& b = p.banks;
    const bool rootEmpty = r.root.empty();
    switch (*r.structure) {
        case Structure::bankFolders:
            // b is tested first, so a profile without banks gets the message instead of a null
            // dereference.
            if (!(b && b->slotKind == SlotKind::file && b->bankFolderPrefix.empty() && b->maxSets == 0 && rootEmpty))
                out.emplace_back(
                    "Recognizing a drive by its banks needs banks of "
                    "numbered files, with no folder prefix and no "
                    "sets, at the top of the drive.");
            break;
        case Structure::reelFiles:
            if (!(b && b->slotKind == SlotKind::reelFile && rootEmpty))
                out.emplace_back(
                    "Recognizing a drive by its reel files needs reel file "
                    "slots, at the top of the drive.");
            break;
        case Structure::setFolders:
            // This ties in with addPoolProblems, which refuses a perSet pool unless the structure
            // is setFolders. Neither setting can be used without the other.
            if (!(r.markers.empty() && rootEmpty && !b && p.pool && p.pool->perSet))
                out.emplace_back(
                    "Recognizing a drive by its set folders needs no "
                    "marker, the top of the drive and a pool in "
                    "every set.");
            break;
        case Structure::kitFolders:
            // Exactly four voices are needed here, while addSlotKindProblems accepts any voice
            // bank of up to four.
            if (!(r.markers.empty() && rootEmpty && b && b->slotKind == SlotKind::voiceFile &&
                  b->bankNaming == Banks::BankNaming::letterNumber && b->maxSets == 0 && b->infoFile.empty() &&
                  b->slotsPerBank == 4))
                out.emplace_back(
                    "Recognizing a drive by its kit folders needs voice "
                    "files in lettered folders, with no marker, "
                    "no name file and four voices.");
            break;
    }
}

void addRecognitionProblems(const DeviceProfile& p, std::vector<std::string>& out) {
    const auto& r = p.recognition;
    // all_of is true for an empty list, so the absence of markers is judged separately below,
    // where a structure can stand in for them.
    const bool markersPlain = std::all_of(r.markers.begin(), r.markers.end(), markerIsPlain);
    if ((r.markers.empty() && !r.structure) || !markersPlain)
        out.emplace_back(
            "The markers must name at least one folder or file at the "
            "top of the drive (add a “/” at the end to "
            "require a folder), with no “..” and no leading “/”.");
    const bool namedFileBanks = p.banks && p.banks->slotKind == SlotKind::namedFiles;
    const bool poolAtRoot = p.pool && p.pool->folder.empty();
    // An empty root fails isSafePath, so the second half lets it through when there is a
    // structure, banks of named files or a pool at the root. A root that is not empty gets no such
    // exception: "a/../b" is refused in every profile.
    if (!DeviceProfile::isSafePath(r.root) && (!r.root.empty() || (!r.structure && !namedFileBanks && !poolAtRoot)))
        out.emplace_back(
            "The root must be a folder below the top of the drive, "
            "with no “..” and no leading “/”.");
    if (r.setUpFileText) {
        const std::string& text = *r.setUpFileText;
        const bool plainText = std::all_of(text.begin(), text.end(), [](char c) {
            // Plain char may be signed, so the cast gives bytes outside ASCII their values from
            // 128 up. Line feed is the one control character below 32 let through; tab and
            // carriage return are refused.
            const auto code = static_cast<unsigned char>(c);
            return code == 10 || (code >= 32 && code <= 127);
        });
        // The size counts bytes, which equals characters here because text outside ASCII is
        // refused anyway.
        if (r.structure || !DeviceProfile::setUpFileName(r.markers) || text.size() > 256 || !plainText)
            out.emplace_back(
                "The text for a set-up file needs a first marker that "
                "is a plain file name, and must be plain text "
                "of at most 256 characters.");
    }
    if (r.structure) addStructureProblem(p, out);
}

void addAudioAndNameProblems(const DeviceProfile& p, std::vector<std::string>& out) {
    const auto& a = p.audio;
    if (a.bitDepth != 16 && a.bitDepth != 24 && a.bitDepth != 32)
        out.emplace_back("The bit depth must be 16, 24 or 32 (32 bit float).");
    if (a.mono && a.stereo) out.emplace_back("A device cannot be both mono and stereo only.");
    // Written as a negated range so that NaN, for which every comparison is false, is reported
    // too. The silence check in addCueProblems does the same.
    if (!(a.sampleRate >= 8000 && a.sampleRate <= 192000))
        out.emplace_back("The sample rate must be between 8000 and 192000 Hz.");
    // Negating "above zero" catches NaN along with zero and negatives; infinity passes that test
    // and needs its own. A missing limit is accepted.
    if (a.maxSeconds && (!(*a.maxSeconds > 0) || std::isinf(*a.maxSeconds)))
        out.emplace_back("The maximum length must be above zero.");

    const auto& n = p.names;
    if (outside(n.fileStemMaxLength, 1, 100)) out.emplace_back("File names must be 1 to 100 characters long.");
    // Control characters and NUL are refused too: one in a written name cuts
    // the path at the system call, and another file than the planned one is
    // written.
    constexpr std::string_view refused = "\\/:*?\"<>|";
    // The test is made byte by byte, so any UTF-8 character outside ASCII fails on its first byte.
    // A space is allowed.
    const bool extraPlain = std::all_of(n.extraCharacters.begin(), n.extraCharacters.end(), [&](char c) {
        const auto code = static_cast<unsigned char>(c);
        return code >= 32 && code < 127 && refused.find(c) == std::string_view::npos;
    });
    if (!extraPlain)
        out.emplace_back(
            "The extra file name characters must be plain ASCII, and "
            "none of \\ / : * ? \" < > |.");
    if (std::any_of(n.leadingCharactersToStrip.begin(), n.leadingCharactersToStrip.end(),
                    [](char c) { return static_cast<unsigned char>(c) > 127; }))
        out.emplace_back(
            "The characters to strip from the start of a name must be "
            "plain ASCII.");
}

// Call only when p.cues is set, as problems() does. The single fields are checked first, and then
// the join settings as a whole, since values that are fine alone can still fail together.
void addCueProblems(const DeviceProfile& p, std::vector<std::string>& out) {
    const auto& c = *p.cues;
    if (outside(c.maxPerFile, 1, 65'536)) out.emplace_back("Cue sets per file must be between 1 and 65,536.");
    if (!(c.silenceSeconds >= 0 && c.silenceSeconds <= 300))
        out.emplace_back("Silence between sounds must be from 0 to 300 seconds.");
    if (!p.joinSettings()->isValid())
        out.emplace_back(
            "The cue settings and maximum length do not make a usable "
            "join preset.");
}

// Reports settings that do not fit the kind of slot. The first part has rules for particular
// kinds, and the second splits folder slots from all the others, so one bad setting can add more
// than one message: banks of named files with sets are told so twice.
void addSlotKindProblems(const Banks& b, std::vector<std::string>& out) {
    if (b.slotKind == SlotKind::reelFile) {
        if (b.slotsPerBank > 32 || b.maxBanksPerSet != 1 || !b.bankFolderPrefix.empty() || !b.infoFile.empty())
            out.emplace_back(
                "Reel files make one bank of at most 32 slots, with no "
                "folder prefix and no name file.");
        // The prefix must not be empty, because plainName refuses empty text. Its length is
        // counted in characters and not bytes.
        if (!plainName(b.slotFilePrefix) || UnicodeText::characterCount(b.slotFilePrefix) > 8 ||
            b.slotFilePrefix.find(' ') != std::string::npos)
            out.emplace_back("The reel file prefix must be a short plain file name start.");
    } else {
        if (!b.slotFilePrefix.empty()) out.emplace_back("Only reel files have a file prefix.");
        if (b.slotKind == SlotKind::namedFiles) {
            if (!b.bankFolderPrefix.empty() || !b.infoFile.empty() || b.maxSets != 0 || b.legacySlotFilePrefix)
                out.emplace_back(
                    "Banks of named files have plain numbered folders, no "
                    "name file and no sets.");
            if (b.bankNaming != Banks::BankNaming::numbered)
                out.emplace_back("Banks of named files use numbered folders.");
        } else if (b.slotKind == SlotKind::voiceFile) {
            if (b.slotsPerBank > 4 || b.maxSets != 0 || !b.infoFile.empty())
                out.emplace_back(
                    "Voice files hold at most four voices per bank, with "
                    "no sets and no name file.");
        }
    }
    if (b.slotKind == SlotKind::folder) {
        // Slots that are folders need both prefixes and an info file: empty text fails these
        // tests. The set prefix is required even when maxSets is 0.
        if (!plainPrefix(b.bankFolderPrefix) || !plainPrefix(b.setFolderPrefix)) out.emplace_back(prefixMessage);
        if (!plainName(b.infoFile)) out.emplace_back(infoFileMessage);
        // Leaving here keeps the rules below away from slots that are folders, which may have sets
        // and a legacy prefix.
        return;
    }
    // For the remaining kinds an empty prefix is a valid choice, so it is excused before
    // plainPrefix would refuse it.
    const bool bankPrefixBad = !b.bankFolderPrefix.empty() && !plainPrefix(b.bankFolderPrefix);
    if (bankPrefixBad || (b.maxSets != 0 && !plainPrefix(b.setFolderPrefix))) out.emplace_back(prefixMessage);
    if (!b.infoFile.empty() && !plainName(b.infoFile)) out.emplace_back(infoFileMessage);
    if (b.maxSets != 0) out.emplace_back("Banks of numbered files cannot be grouped in sets.");
    if (b.legacySlotFilePrefix) out.emplace_back("Banks of numbered files have no older firmware layout.");
}

void addBankProblems(const Banks& b, std::vector<std::string>& out) {
    // This is the outer bound only. addSlotKindProblems narrows it to 32 for reel files and 4 for
    // voice files.
    if (outside(b.slotsPerBank, 1, b.slotKind == SlotKind::namedFiles ? 250 : 64))
        out.emplace_back("A bank must hold 1 to 64 slots.");
    if (outside(b.maxBanksPerSet, 1, b.bankNaming == Banks::BankNaming::letterNumber ? 2600 : 999))
        out.emplace_back("A set must hold 1 to 999 banks.");
    // Zero means that banks are not grouped in sets, which is why the other rules test maxSets
    // against 0.
    if (outside(b.maxSets, 0, 99)) out.emplace_back("The number of sets must be from 0 to 99.");
    if (b.firstBankNumber != 0 && b.firstBankNumber != 1) out.emplace_back("The first bank must be number 0 or 1.");
    if (outside(b.bankNumberDigits, 0, 3)) out.emplace_back("A bank folder can be zero-padded to 0 to 3 digits.");
    if (b.bankNaming == Banks::BankNaming::letterNumber && b.bankNumberDigits != 0)
        out.emplace_back("Letter and number bank folders are not zero-padded.");
    if (b.maxTotalFiles && *b.maxTotalFiles < 1) out.emplace_back("The file limit for the drive must be above zero.");
    if (!allFileTypes(b.fileTypes)) out.emplace_back(fileTypeMessage);
    if (outside(b.layersPerSlot, 1, 12)) out.emplace_back("A slot can hold 1 to 12 layers.");
    // Runs after the general ranges, so a count that breaks both kinds of rule, such as 70 slots
    // in a reel bank, is reported twice.
    addSlotKindProblems(b, out);
    if (outside(b.bankNameLength, 1, 64) || outside(b.setNameLength, 1, 64))
        out.emplace_back("Bank and set names must show 1 to 64 characters.");
    if (b.legacySlotFilePrefix && !plainName(*b.legacySlotFilePrefix))
        out.emplace_back("The older sample file prefix must be plain text without “/”.");
}

// Call only when p.pool is set. An empty pool folder means that the pool is the root itself, and
// several rules below turn on that.
void addPoolProblems(const DeviceProfile& p, std::vector<std::string>& out) {
    const auto& pool = *p.pool;
    // A pool at the root cannot share the drive with banks. When the folder has a name, it must be
    // a single folder, as plainName refuses "/".
    if (pool.folder.empty() && p.banks)
        out.emplace_back("A device with banks needs its pool in a folder of its own.");
    else if (!pool.folder.empty() && !plainName(pool.folder))
        out.emplace_back(
            "The pool folder must be a plain folder name, or empty "
            "when the sample folders are in the root.");
    if (!std::all_of(pool.ignoredFolders.begin(), pool.ignoredFolders.end(),
                     [](const std::string& f) { return plainName(f); }))
        out.emplace_back(
            "The folders the device keeps for itself must have plain "
            "folder names.");
    if (!allFileTypes(pool.fileTypes)) out.emplace_back(fileTypeMessage);
    if (pool.maxTotalMegabytes && outside(*pool.maxTotalMegabytes, 1, 1'000'000))
        out.emplace_back("The size limit must be from 1 to 1,000,000 megabytes.");
    if (!pool.folder.empty() && pool.looseFiles) out.emplace_back("Loose files need the pool to be the root.");
    // A pool repeated in every set needs its own folder name and the setFolders structure, and
    // cannot take loose files, which belong to a root pool.
    if (pool.perSet && (pool.folder.empty() || p.recognition.structure != Structure::setFolders || pool.looseFiles))
        out.emplace_back(
            "A pool in every set needs a pool folder name and a drive "
            "recognized by its set folders.");
    if (!std::all_of(pool.fixedFolders.begin(), pool.fixedFolders.end(),
                     [](const std::string& f) { return plainName(f) && f.find('/') == std::string::npos; }))
        out.emplace_back("The fixed folder names must each be plain folder names, without “/”.");
    // Names are compared in lowercase because "Kicks" and "kicks" would be the same folder on a
    // file system that ignores case.
    std::set<std::string> lowered;
    for (const std::string& folder : pool.fixedFolders) {
        // insert reports false in second when the lowercased name is already in the set.
        if (!lowered.insert(UnicodeText::lowercased(folder)).second) {
            out.emplace_back("The fixed folder names must not repeat.");
            // One message is enough, however many names repeat.
            break;
        }
    }
    if (pool.looseFiles && !pool.fixedFolders.empty()) out.emplace_back("A pool of loose files has no fixed folders.");
    if (!pool.fixedFolders.empty() && pool.maxDepth != 1) out.emplace_back("Fixed folders are one level deep.");
    if (isBlankName(pool.title)) out.emplace_back("The pool needs a title.");
    if (outside(pool.maxEntriesPerFolder, 1, 65'535))
        out.emplace_back("A pool folder must hold between 1 and 65,535 entries.");
    if (outside(pool.maxDepth, 1, 16)) out.emplace_back("The pool must be 1 to 16 folders deep.");
}

}  // namespace

// Decides whether text can serve as one file or folder name. Trimming is used for detection, not
// repair: the caller's text is never changed, and without allowTrailingSpace any trimmed character
// makes the name fail at the end. With it, spaces stay part of the tested name.
bool DeviceProfile::isSafeName(std::string_view text, bool allowTrailingSpace) {
    const std::string_view t =
        allowTrailingSpace ? UnicodeText::trimmingNewlines(text) : UnicodeText::trimmingWhitespacesAndNewlines(text);
    // The limit counts UTF-16 units, so a character outside the basic plane, such as most emoji,
    // uses two of the 64.
    if (t.empty() || t == "." || t == ".." || DeviceNameText::utf16Length(t) > 64) return false;
    // Path separators and the drive colon must not pass, or one name could point into another
    // folder.
    if (t.find_first_of("/\\:") != std::string_view::npos) return false;
    // Windows drops a trailing dot, so such a name would not come back as it was written. A
    // leading dot marks a hidden file on Unix systems.
    if (t.front() == '.' || t.back() == '.') return false;
    if (t.find_first_of("*?\"<>|") != std::string_view::npos) return false;
    // Windows reserves these names even with an extension, so only the part before the first dot
    // counts. "Aux .wav" gives "Aux", which is lowercased to "aux" and refused. Without a dot, the
    // whole name is the stem.
    const std::string_view stem = UnicodeText::trimmingWhitespaces(t.substr(0, t.find('.')));
    if (reservedNames().count(UnicodeText::lowercased(stem)) > 0) return false;
    if (DeviceNameText::hasControlCharacter(t)) return false;
    // t is a trimmed view of text, so equal sizes mean that nothing was cut off.
    return allowTrailingSpace || t.size() == text.size();
}

// Every part must be a plain name, which rules out ".." anywhere, a leading or trailing "/" and a
// double "//", as those leave empty parts. Empty text fails as well, so callers that allow an
// empty path must test for it themselves. The limit of 64 applies to each part, not to the whole
// path.
bool DeviceProfile::isSafePath(std::string_view text) {
    const auto parts = pathComponents(text);
    return std::all_of(parts.begin(), parts.end(), [](std::string_view part) { return plainName(part); });
}

// Looks only at the first marker, so the order of the list matters: {"setup.txt", "samples/"}
// gives "setup.txt", while the reverse gives nothing. Folders, patterns and nested paths name no
// single file that could be created at the top of the drive.
std::optional<std::string> DeviceProfile::setUpFileName(const std::vector<std::string>& markers) {
    if (markers.empty()) return std::nullopt;
    const std::string& first = markers.front();
    if (endsWith(first, "/") || startsWith(first, "*") || !plainName(first)) return std::nullopt;
    return first;
}

// Returns every message found, in the order of the checks, and an empty vector when the profile is
// sound. Nothing stops at the first fault, so each helper must cope with values that an earlier
// one has already refused.
std::vector<std::string> DeviceProfile::problems() const {
    std::vector<std::string> out;
    constexpr std::string_view idCharacters = "abcdefghijklmnopqrstuvwxyz0123456789-";
    if (id.empty() || id.size() > 40 || id.find_first_not_of(idCharacters) != std::string::npos)
        out.emplace_back("The id must be 1 to 40 lowercase letters, digits or dashes.");
    if (isBlankName(name)) out.emplace_back("The device needs a name.");
    if (isBlankName(shortName)) out.emplace_back("The device needs a short name.");
    if (sampleParameters) {
        for (std::string& problem : sampleParameters->problems()) out.push_back(std::move(problem));
        // Any spec that differs from the built-in one is refused, even when its own problems()
        // finds nothing.
        if (!(*sampleParameters == SampleParameterSpec::squidSalmple()))
            out.emplace_back(
                "Per-sample settings are built in; a device file cannot "
                "define them.");
        if (!audio.convert)
            out.emplace_back(
                "Settings kept for each sample need a device that takes "
                "converted samples.");
    }
    addRecognitionProblems(*this, out);
    addAudioAndNameProblems(*this, out);
    // These guards are what the helpers rely on: each of them dereferences its optional part
    // without a further test.
    if (cues) addCueProblems(*this, out);
    if (banks) addBankProblems(*banks, out);
    if (pool) addPoolProblems(*this, out);
    // With conversion off, the only accepted shape is a pool alone. A profile with neither banks
    // nor pool gets this message and the next one.
    if (!audio.convert && (banks || cues || !pool))
        out.emplace_back(
            "Sending files as they are works only for a device with a "
            "pool and no banks or cue points.");
    if (!banks && !pool) out.emplace_back("The device needs banks or a pool to send samples to.");
    return out;
}

// Runs the full set of checks on each call and keeps no result, so a changed profile is always
// judged afresh.
bool DeviceProfile::isUsable() const { return problems().empty(); }

}  // namespace velk
