/*
 * Turns free text into names that can stand on disk and keeps the names of one folder apart. Text
 * is first sanitised into one path component; the allocator then makes a composed, case-folded key
 * of it and asks a hash set of taken keys whether that key is new. A clash adds a number and tries
 * again. The set's slots also remember where a stem's numbering stopped, so a slot index must not
 * be used after the table has grown.
 */
#include "VelkCore/Features/Library/Collections/SamplePackNames.hpp"

#include <sys/stat.h>
#include <unicode/normalizer2.h>
#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/utf8.h>

#include <algorithm>
#include <array>
#include <charconv>

#include "VelkCore/Features/Library/Export/ExportNaming.hpp"
#include "VelkCore/Support/Text/ICUStrings.hpp"

namespace velk {

namespace {

// Characters a file system or a sampler refuses in a name, for ASCII, which
// holds no format characters.
constexpr auto asciiRefused = [] {
    std::array<bool, 128> refused{};
    for (int c = 0; c < 0x20; ++c) refused[std::size_t(c)] = true;
    refused[0x7F] = true;
    for (const char c : std::string_view("/\\:*?\"<>|")) refused[std::size_t(c)] = true;
    return refused;
}();

bool asciiReplacedInComponent(std::uint8_t byte) { return asciiRefused[byte & 0x7F]; }

// Above ASCII the Unicode category decides: a zero width space (U+200B) is a format character and
// is replaced, an accented letter stays.
bool replacedInComponent(UChar32 c) {
    if (c >= 0 && c < 0x80) return asciiReplacedInComponent(static_cast<std::uint8_t>(c));
    const auto type = u_charType(c);
    return type == U_CONTROL_CHAR || type == U_FORMAT_CHAR;
}

// Whether no character would be replaced.
bool nothingReplaced(std::string_view text) {
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    for (std::int32_t i = 0; i < length;) {
        const auto byte = s[i];
        if (byte < 0x80) {
            if (asciiReplacedInComponent(byte)) return false;
            ++i;
            continue;
        }
        UChar32 c;
        // U8_NEXT moves i past the whole sequence and gives a negative c for ill-formed UTF-8,
        // which also counts as something to replace.
        U8_NEXT(s, i, length, c);
        if (c < 0 || replacedInComponent(c)) return false;
    }
    return true;
}

// Called only when something is replaced.
std::string replacedCharacters(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    const auto* s = reinterpret_cast<const std::uint8_t*>(text.data());
    const auto length = static_cast<std::int32_t>(text.size());
    std::int32_t i = 0;
    while (i < length) {
        const auto byte = s[i];
        if (byte < 0x80) {
            // ASCII holds no format characters; its controls are below space and DEL.
            const bool replaced = byte < 0x20 || byte == 0x7F || replacedInComponent(byte);
            out += replaced ? '-' : char(byte);
            ++i;
            continue;
        }
        // The start is kept because U8_NEXT moves i on: a character that stays is copied as its
        // original bytes.
        const std::int32_t start = i;
        UChar32 c;
        U8_NEXT(s, i, length, c);
        if (c < 0)
            out += "\xEF\xBF\xBD";
        else if (replacedInComponent(c))
            out += '-';
        else
            out.append(text.substr(std::size_t(start), std::size_t(i - start)));
    }
    return out;
}

void trimTrailingDotsAndSpaces(std::string& text) {
    while (!text.empty() && (text.back() == '.' || text.back() == ' ')) text.pop_back();
}

// Whether anything, even a dangling link, is at the path.
bool somethingAt(const std::filesystem::path& path) {
    struct stat facts {};
    return ::lstat(path.c_str(), &facts) == 0;
}

}  // namespace

const std::unordered_set<std::string>& SamplePackNames::reservedNames() {
    static const std::unordered_set<std::string> names = [] {
        std::unordered_set<std::string> set = {"CON", "PRN", "AUX", "NUL"};
        for (char digit = '1'; digit <= '9'; ++digit) {
            set.insert(std::string("COM") + digit);
            set.insert(std::string("LPT") + digit);
        }
        return set;
    }();
    return names;
}

// The argument is a temporary string, so this calls the overload below, not itself. Replaced text
// holds nothing more to replace, so the second scan passes and the storage is moved on.
std::string SamplePackNames::sanitizeComponent(std::string_view text) {
    return sanitizeComponent(nothingReplaced(text) ? std::string(text) : replacedCharacters(text));
}

std::string SamplePackNames::sanitizeComponent(std::string&& text) {
    std::string out = nothingReplaced(text) ? std::move(text) : replacedCharacters(text);
    // For text made of dots alone find_first_not_of gives npos, which the minimum turns into
    // erasing everything; the result is then "Untitled".
    out.erase(0, std::min(out.find_first_not_of('.'), out.size()));
    trimTrailingDotsAndSpaces(out);
    // Long but legal names must still fit a file system's 255 bytes once
    // numbered, given an extension or staged.
    if (out.size() > ExportNaming::maxComponentBytes) out = ExportNaming::limitedComponent(out);
    const auto dot = out.rfind('.');
    // The base ends at the last dot: "aux.wav" has it at 3, so "AUX" is looked up and the name
    // becomes "aux_.wav"; "com1" has no dot and becomes "com1_".
    const std::size_t baseEnd = dot == std::string::npos || dot == 0 ? out.size() : dot;
    constexpr std::size_t longestReserved = 4;
    if (baseEnd >= 3 && baseEnd <= longestReserved) {
        std::string base = out.substr(0, baseEnd);
        for (char& c : base) c = c >= 'a' && c <= 'z' ? char(c - 'a' + 'A') : c;
        if (reservedNames().contains(base)) out.insert(baseEnd, "_");
    }
    return out.empty() ? std::string("Untitled") : out;
}

std::string SamplePackNames::availableFolderName(const std::string& name, const std::filesystem::path& folder) {
    if (!somethingAt(folder / name)) return name;
    for (long long n = 2;; ++n) {
        std::string candidate = name + " " + std::to_string(n);
        if (!somethingAt(folder / candidate)) return candidate;
    }
}

// Linear probing from the hash's low bits; gives the key's slot, or the free slot where it
// belongs. The table must not be empty, its size must be a power of two for the mask to work, and
// one slot must be free, or a search for an absent key would not end.
std::size_t SamplePackNames::KeySet::find(std::string_view key, std::uint64_t hash) const {
    const std::size_t mask = slots_.size() - 1;
    for (std::size_t i = std::size_t(hash) & mask;; i = (i + 1) & mask) {
        const Slot& slot = slots_[i];
        if (slot.next == 0) return i;
        if (slot.hash == hash && std::string_view(text_).substr(slot.offset, slot.length) == key) return i;
    }
}

// `count` must be a power of two with room for the old entries. The stored hashes place them again
// without reading the text, and as the keys are distinct no comparison is needed. Offsets stay
// valid, slot indexes do not.
void SamplePackNames::KeySet::grow(std::size_t count) {
    std::vector<Slot> old = std::move(slots_);
    slots_.assign(count, Slot{});
    const std::size_t mask = count - 1;
    for (const Slot& slot : old) {
        if (slot.next == 0) continue;
        std::size_t i = std::size_t(slot.hash) & mask;
        while (slots_[i].next != 0) i = (i + 1) & mask;
        slots_[i] = slot;
    }
}

void SamplePackNames::KeySet::reserve(std::size_t count) {
    // Sized for at most three quarters full, the limit makeRoom keeps: 100 keys need 400 / 3
    // slots, so 128 is too few and 256 is taken.
    std::size_t slots = 16;
    while (slots * 3 < count * 4) slots *= 2;
    if (slots > slots_.size()) grow(slots);
    text_.reserve(count * 16);
}

bool SamplePackNames::KeySet::contains(std::string_view key) const {
    if (slots_.empty()) return false;
    return slots_[find(key, std::hash<std::string_view>{}(key))].next != 0;
}

bool SamplePackNames::KeySet::insert(std::string_view key, std::size_t* at) {
    // Growing comes before the search, so the slot found, and the index given through `at`, belong
    // to the table as it now is. `at` is set for a taken key too.
    makeRoom();
    const std::uint64_t hash = std::hash<std::string_view>{}(key);
    const std::size_t i = find(key, hash);
    if (at) *at = i;
    Slot& slot = slots_[i];
    if (slot.next != 0) return false;
    // The 2 both marks the slot as taken and is the first number to try. The offset is read before
    // the key is appended, so it points at the key's first byte.
    slot = {hash, text_.size(), std::uint32_t(key.size()), 2};
    text_.append(key);
    ++size_;
    return true;
}

std::string SamplePackNames::Allocator::key(std::string_view name) {
    std::string out;
    appendKey(name, out);
    return out;
}

// Names that differ in case or composition get one key: "Kick" and "KICK" both give "kick", and
// "é" matches "e" with a combining acute. Only the part added here is folded; what `out` held
// before stays.
void SamplePackNames::Allocator::appendKey(std::string_view name, std::string& out) {
    // ASCII is its own composition, and folds to lower case.
    const std::size_t start = out.size();
    if (std::all_of(name.begin(), name.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
        out.append(name);
        for (auto it = out.begin() + std::ptrdiff_t(start); it != out.end(); ++it)
            if (*it >= 'A' && *it <= 'Z') *it = char(*it - 'A' + 'a');
        return;
    }
    UErrorCode status = U_ZERO_ERROR;
    const icu::Normalizer2* nfc = icu::Normalizer2::getNFCInstance(status);
    icu::UnicodeString text = icutext::toUnicode(name);
    // If the normalizer can't be had or fails, the text is still folded, just not composed.
    if (U_SUCCESS(status)) {
        icu::UnicodeString composed = nfc->normalize(text, status);
        if (U_SUCCESS(status)) text = std::move(composed);
    }
    text.foldCase(U_FOLD_CASE_DEFAULT);
    text.toUTF8String(out);
}

// The name is taken as it stands, without sanitising; one that is taken already changes nothing.
void SamplePackNames::Allocator::reserve(std::string_view name) {
    scratch_.clear();
    appendKey(name, scratch_);
    used.insert(scratch_);
}

void SamplePackNames::Allocator::reserve(const std::vector<std::string>& names) {
    for (const auto& name : names) reserve(name);
}

std::string SamplePackNames::Allocator::allocate(std::string_view stem, const std::optional<std::string>& extension) {
    return allocateClean(sanitizeComponent(stem), extension);
}

std::string SamplePackNames::Allocator::allocate(std::string&& stem, const std::optional<std::string>& extension) {
    return allocateClean(sanitizeComponent(std::move(stem)), extension);
}

std::string SamplePackNames::Allocator::allocateClean(std::string candidate,
                                                      const std::optional<std::string>& extension) {
    const std::size_t cleanSize = candidate.size();
    const auto addExtension = [&] {
        if (!extension) return;
        candidate += '.';
        candidate += *extension;
    };
    addExtension();
    scratch_.clear();
    appendKey(candidate, scratch_);
    // The taken stem's slot stays where it is while its numbered names are
    // tried: at most one key is added below.
    used.makeRoom();
    std::size_t base = 0;
    if (used.insert(scratch_, &base)) return candidate;
    // Without an extension a numbered name's key is the stem's key and the
    // number (a space composes and folds with nothing), so every number below
    // the one kept on the stem's slot is taken already, and the search goes on
    // from there without folding again.
    const bool remembers = !extension;
    const std::size_t keySize = scratch_.size();
    char digits[24];
    for (std::uint32_t n = remembers ? used.nextNumber(base) : 2;; ++n) {
        const std::string_view number(digits, std::size_t(std::to_chars(digits, digits + sizeof digits, n).ptr - digits));
        // Cuts off the last try's number and extension, so each try starts from the clean stem.
        candidate.resize(cleanSize);
        candidate += ' ';
        candidate += number;
        addExtension();
        if (remembers) {
            scratch_.resize(keySize);
            scratch_ += ' ';
            scratch_ += number;
        } else {
            scratch_.clear();
            appendKey(candidate, scratch_);
        }
        if (used.insert(scratch_)) {
            // For "Kick" three times: the first takes the stem with 2 kept, the second gets "Kick
            // 2" and keeps 3, the third starts at 3 and gets "Kick 3" at once.
            if (remembers) used.nextNumber(base) = n + 1;
            return candidate;
        }
    }
}

}  // namespace velk
