/*
 * Turns the naming rules of a device profile into concrete names and paths, and reads names found
 * on a drive back into numbers. bankFolder, setFolder and slotFileName write names; bankNumber,
 * setName and fileSlot read them, so a change to one side of a pair has to be matched on the
 * other. Slot kind and bank naming choose the branch for banks and slots, and the ranges from
 * bankLayout decide which bank numbers count. Sample names pass through cleanFileStem before they
 * become part of a file name. The methods only read members copied at construction, so they need
 * no order of calls.
 */
#include "VelkCore/Features/Devices/Profiles/DeviceLayout.hpp"

#include <algorithm>
#include <utility>

#include "VelkCore/Features/Devices/Profiles/DeviceNameText.hpp"
#include "VelkCore/Features/Library/Export/ExportFormat.hpp"
#include "VelkCore/Features/Music/Join/JoinPlanner.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {
namespace {

using SlotKind = DeviceProfile::Banks::SlotKind;

// Reel slot 1 is "1", slot 10 is "a", slot 32 is "w".
constexpr std::string_view reelCharacters = "123456789abcdefghijklmnopqrstuvw";

// first ..< first + count; empty when the end cannot be formed.
DeviceNumberRange layoutRange(std::int64_t first, std::int64_t count) {
    std::int64_t end = 0;
    if (count <= 0 || __builtin_add_overflow(first, count, &end)) return {};
    return {first, end};
}

bool layoutEndsWith(std::string_view text, std::string_view end) {
    // The size test comes first: for a shorter text the subtraction would wrap and substr would
    // throw.
    return text.size() >= end.size() && text.substr(text.size() - end.size()) == end;
}

}  // namespace

DeviceLayout::DeviceLayout(const DeviceProfile& profile)
    : recognition_(profile.recognition),
      audio_(profile.audio),
      names_(profile.names),
      cues_(profile.cues),
      banks_(profile.banks),
      pool_(profile.pool),
      sampleParameters_(profile.sampleParameters),
      name_(profile.name),
      shortName_(profile.shortName) {}

ExportFormat DeviceLayout::exportFormat() const {
    // Without conversion the other audio fields are ignored and a default format goes back.
    if (!audio_.convert) return ExportFormat{};
    ExportFormat format;
    // Bit depths other than 32 and 24 fall through to 16-bit.
    format.bitDepth = audio_.bitDepth == 32   ? ExportFormat::BitDepth::float32
                      : audio_.bitDepth == 24 ? ExportFormat::BitDepth::int24
                                              : ExportFormat::BitDepth::int16;
    format.mono = audio_.mono;
    format.stereo = audio_.stereo;
    format.sampleRate = audio_.sampleRate;
    format.container = ExportContainer::wav;
    return format;
}

std::optional<JoinSettings> DeviceLayout::joinSettings() const {
    if (!cues_) return std::nullopt;
    // A device with no length limit of its own gets the general maximum from JoinSettings.
    return JoinSettings{audio_.maxSeconds.value_or(JoinSettings::maximumSeconds), cues_->silenceSeconds,
                        cues_->maxPerFile, audio_.mono};
}

std::filesystem::path DeviceLayout::rootURL(const std::filesystem::path& volume) const {
    std::filesystem::path root = volume;
    std::string_view rest = recognition_.root;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        // The root is appended part by part because a path with a leading slash would replace the
        // volume instead of extending it. Empty parts are skipped, so "/A//B" on volume V gives
        // V/A/B.
        if (!part.empty()) root /= std::filesystem::path(std::string(part));
        rest = slash == std::string_view::npos ? std::string_view() : rest.substr(slash + 1);
    }
    return root;
}

DeviceBankLayout DeviceLayout::bankLayout() const {
    if (!banks_) return {};
    const SlotKind kind = banks_->slotKind;
    DeviceBankLayout layout;
    // A first number of 0 with 10 banks gives banks 0 to 9; slots count from 1 whatever the first
    // bank number is.
    layout.bankNumbers = layoutRange(banks_->firstBankNumber, banks_->maxBanksPerSet);
    layout.slotNumbers = layoutRange(1, banks_->slotsPerBank);
    layout.infoFile = banks_->infoFile;
    // True for each kind but folder. The plain file kind sets this flag alone, the other three set
    // one more below.
    layout.isFileSlots = kind != SlotKind::folder;
    layout.isNamedFiles = kind == SlotKind::namedFiles;
    layout.isRootFiles = kind == SlotKind::reelFile;
    layout.isVoiceFiles = kind == SlotKind::voiceFile;
    return layout;
}

std::string DeviceLayout::bankFolder(std::int64_t number) const {
    if (!banks_) return NumberText::integer(number);
    if (banks_->slotKind == SlotKind::reelFile) return {};
    if (banks_->bankNaming == Banks::BankNaming::letterNumber) {
        // A hundred banks share a letter, counted from 0: bank 108 gives f = 107, letter index 1
        // and remainder 7, so "B7". Numbers below 1 are treated as bank 1, and beyond 2600 the
        // letter stays at Z so that the index stays inside the alphabet.
        const std::int64_t f = number < 1 ? 0 : number - 1;
        const std::int64_t g = f / 100;
        const char letter = bankLetters[static_cast<std::size_t>(std::min<std::int64_t>(g, 25))];
        return std::string(1, letter) + NumberText::integer(f % 100);
    }
    if (banks_->bankNumberDigits > 0) {
        // Wider than any 64-bit number needs: a wider pad only adds zeros.
        const int width = static_cast<int>(std::min<std::int64_t>(banks_->bankNumberDigits, 64));
        return banks_->bankFolderPrefix + NumberText::padded(number, width);
    }
    return banks_->bankFolderPrefix + NumberText::integer(number);
}

std::string DeviceLayout::bankDisplayName(std::int64_t number) const {
    const std::string folder = bankFolder(number);
    // This case must precede the hasLetter test: "B7" contains a letter and would otherwise be
    // shown without "Kit ". A bare "07" becomes "Bank 07".
    if (usesLetterNumberBanks()) return "Kit " + folder;
    return DeviceNameText::hasLetter(folder) ? folder : "Bank " + folder;
}

// Reverses bankFolder but accepts more spellings, ignoring the case of the letter or prefix. A
// number outside the device's bank range gives nothing, as does any folder of a reel device, whose
// banks have no folders.
std::optional<std::int64_t> DeviceLayout::bankNumber(std::string_view folder) const {
    if (!banks_ || banks_->slotKind == SlotKind::reelFile) return std::nullopt;
    const DeviceNumberRange numbers = bankLayout().bankNumbers;
    const auto inRange = [&](std::int64_t n) { return numbers.contains(n) ? std::optional(n) : std::nullopt; };
    if (banks_->bankNaming == Banks::BankNaming::letterNumber) {
        const std::string_view first = UnicodeText::prefixCharacters(folder, 1);
        const std::string upper = DeviceNameText::uppercased(first);
        // An empty folder name leaves upper empty, and front() must not be called on it.
        const std::size_t index = upper.empty() ? std::string_view::npos : bankLetters.find(upper.front());
        if (index == std::string_view::npos) return std::nullopt;
        const auto offset = NumberText::parseInt(folder.substr(first.size()));
        if (!offset || *offset < 0 || *offset > 99) return std::nullopt;
        // Undoes the split in bankFolder: "B7" gives 100 * 1 + 7 + 1 = 108. The 0 to 99 check
        // keeps one letter from running into the next; "A100" would otherwise read as 101, which
        // is "B0".
        return inRange(100 * static_cast<std::int64_t>(index) + *offset + 1);
    }
    std::string_view rest = folder;
    if (!banks_->bankFolderPrefix.empty() &&
        !DeviceNameText::startsIgnoringCase(folder, banks_->bankFolderPrefix, &rest))
        return std::nullopt;
    if (const auto whole = NumberText::parseInt(UnicodeText::trimmingWhitespaces(rest))) return inRange(*whole);
    // Only devices with padded numbers allow text after the digits: there "07 Drums" reads as bank
    // 7, elsewhere it is refused.
    if (banks_->bankNumberDigits < 1) return std::nullopt;
    // find_first_not_of gives npos when the rest is all digits; min turns that into the length.
    const std::size_t run = std::min(rest.find_first_not_of("0123456789"), rest.size());
    if (run == 0) return std::nullopt;
    const auto leading = NumberText::parseInt(rest.substr(0, run));
    return leading ? inRange(*leading) : std::nullopt;
}

std::optional<std::string> DeviceLayout::setName(std::string_view folder) const {
    // An empty prefix would match every folder, so no folder is taken for a set then.
    if (!supportsSets() || banks_->setFolderPrefix.empty()) return std::nullopt;
    std::string_view rest;
    if (!DeviceNameText::startsIgnoringCase(folder, banks_->setFolderPrefix, &rest) || rest.empty())
        return std::nullopt;
    return std::string(rest);
}

std::optional<std::string> DeviceLayout::setFolder(std::string_view name) const {
    // Length is no reason to refuse here; checkSetName only warns about it.
    if (!folderNameBlockers(name).empty()) return std::nullopt;
    return setPrefix() + std::string(name);
}

std::optional<std::string> DeviceLayout::bankPath(const std::optional<std::string>& set, std::int64_t number) const {
    // bankFolder formats numbers outside the range too, so the test has to happen here.
    if (!bankLayout().bankNumbers.contains(number)) return std::nullopt;
    if (!set) return bankFolder(number);
    const auto folder = setFolder(*set);
    if (!folder) return std::nullopt;
    return *folder + "/" + bankFolder(number);
}

std::string DeviceLayout::slotFileName(std::int64_t slot) const {
    if (banks_ && banks_->slotKind == SlotKind::reelFile) {
        // Clamping keeps the table lookup in bounds: slot 0 gives the first character and slot 40
        // the last.
        const auto position = static_cast<std::size_t>(std::clamp<std::int64_t>(slot, 1, 32));
        return banks_->slotFilePrefix + reelCharacters[position - 1] + ".wav";
    }
    return NumberText::integer(slot) + ".wav";
}

std::string DeviceLayout::slotFileName(std::int64_t slot, std::string_view sampleName) const {
    if (!banks_) return slotFileName(slot);
    const std::string stem = cleanFileStem(sampleName, "Sample");
    // A voice file carries its slot in front, as in "3 Kick.wav", and fileSlot reads it back from
    // there. A named file carries no slot, so fileSlot finds none for that kind. The remaining
    // kinds ignore the sample name.
    switch (banks_->slotKind) {
        case SlotKind::voiceFile: return NumberText::integer(slot) + " " + stem + ".wav";
        case SlotKind::namedFiles: return stem + ".wav";
        case SlotKind::folder:
        case SlotKind::file:
        case SlotKind::reelFile: break;
    }
    return slotFileName(slot);
}

std::optional<std::int64_t> DeviceLayout::fileSlot(std::string_view fileName) const {
    const std::string lower = UnicodeText::lowercased(fileName);
    if (!layoutEndsWith(lower, ".wav")) return std::nullopt;
    const std::string_view stem = std::string_view(lower).substr(0, lower.size() - 4);
    const std::int64_t slots = slotsPerBank();
    // Without banks slots is 0, so no number passes and the default kind below cannot yield a
    // slot.
    const auto inSlots = [&](std::optional<std::int64_t> n) { return n && *n >= 1 && *n <= slots ? n : std::nullopt; };
    const SlotKind kind = banks_ ? banks_->slotKind : SlotKind::file;
    if (kind == SlotKind::namedFiles) return std::nullopt;
    if (kind == SlotKind::reelFile) {
        const std::string prefix = UnicodeText::lowercased(banks_->slotFilePrefix);
        // The stem must be the prefix plus exactly one byte, which also guarantees that
        // stem.back() exists.
        if (stem.substr(0, prefix.size()) != prefix || stem.size() != prefix.size() + 1) return std::nullopt;
        const std::size_t position = reelCharacters.find(stem.back());
        if (position == std::string_view::npos) return std::nullopt;
        return inSlots(static_cast<std::int64_t>(position) + 1);
    }
    if (kind == SlotKind::voiceFile) return inSlots(NumberText::parseInt(UnicodeText::prefixCharacters(lower, 1)));
    return inSlots(NumberText::parseInt(stem));
}

std::optional<std::int64_t> DeviceLayout::legacySlot(std::string_view fileName) const {
    if (!banks_ || !banks_->legacySlotFilePrefix) return std::nullopt;
    const std::string prefix = UnicodeText::lowercased(*banks_->legacySlotFilePrefix);
    const std::string lower = UnicodeText::lowercased(fileName);
    // The length test demands something between prefix and ".wav", and keeps the length computed
    // below from wrapping when the two overlap.
    if (prefix.empty() || lower.substr(0, prefix.size()) != prefix || !layoutEndsWith(lower, ".wav") ||
        lower.size() <= prefix.size() + 4)
        return std::nullopt;
    const auto n =
        NumberText::parseInt(std::string_view(lower).substr(prefix.size(), lower.size() - prefix.size() - 4));
    return n && *n >= 1 && *n <= banks_->slotsPerBank ? n : std::nullopt;
}

bool DeviceLayout::isBankFileTypeRead(std::string_view fileName) const {
    if (!banks_ || banks_->fileTypes.empty()) return true;
    const std::string extension = std::filesystem::path(std::string(fileName)).extension().string();
    if (extension.empty()) return false;
    // "KICK.WAV" is compared as "wav", so entries in fileTypes match only in lower case and
    // without a dot.
    const std::string type = UnicodeText::lowercased(std::string_view(extension).substr(1));
    return std::find(banks_->fileTypes.begin(), banks_->fileTypes.end(), type) != banks_->fileTypes.end();
}

std::string DeviceLayout::cleanFileStem(std::string_view name, std::string_view fallback) const {
    const std::u32string extra = DeviceNameText::scalars(names_.extraCharacters);
    std::u32string kept;
    // Accents are folded before the filter so that the base letter survives: "Café" becomes
    // "Cafe", not "Caf".
    for (const char32_t c : DeviceNameText::scalars(DeviceNameText::foldingDiacritics(name))) {
        const bool plain = (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z') || (c >= U'0' && c <= U'9');
        if (plain || extra.find(c) != std::u32string::npos) kept.push_back(c);
    }
    std::string text(UnicodeText::trimmingWhitespaces(DeviceNameText::fromScalars(kept)));
    const std::string& strip = names_.leadingCharactersToStrip;
    // The ASCII test keeps one byte of a longer UTF-8 sequence from matching and being erased,
    // which would leave a broken character.
    while (!text.empty() && static_cast<unsigned char>(text.front()) < 0x80 &&
           strip.find(text.front()) != std::string::npos)
        text.erase(0, 1);
    // A name starting with a dot is hidden from the module and "." or ".."
    // would name the folder itself or its parent.
    while (true) {
        // Trimming repeats because removing a dot can expose a space with another dot behind it:
        // ". .kick" ends as "kick".
        text = std::string(UnicodeText::trimmingWhitespaces(text));
        if (text.empty() || text.front() != '.') break;
        text.erase(0, 1);
    }
    const auto limit = static_cast<std::size_t>(std::max<std::int64_t>(names_.fileStemMaxLength, 0));
    // The cut can end on a space, hence another trim: "Kick Drum" at limit 5 gives "Kick". A limit
    // of 0 leaves nothing and so gives the fallback.
    text = std::string(UnicodeText::trimmingWhitespaces(UnicodeText::prefixCharacters(text, limit)));
    return text.empty() ? std::string(fallback) : text;
}

std::string DeviceLayout::infoContents(std::string_view name) { return std::string(name) + "\n"; }

}  // namespace velk
