/*
 * Reads, verifies and writes the signed feed, and picks the newest build that suits an
 * installation. A downloaded body is a JSON envelope around a Base64 payload: verified() checks
 * the envelope, then the signatures over the decoded payload bytes, and returns the feed that
 * decoded() reads from them. update() then runs each entry through validated() before choosing.
 * Decoding helpers report bad input as an empty optional, which verified() turns into the single
 * invalidRelease error.
 */
#include "VelkCore/Features/Updates/ReleaseFeed.hpp"

#include <gnu/libc-version.h>

#include <cstring>
#include <limits>
#include <nlohmann/json.hpp>

#include "VelkCore/Features/Updates/ReleaseHost.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Support/Text/InternetDate.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"
#include "VelkCore/Support/Text/WebAddress.hpp"

namespace velk {

namespace {

using json = nlohmann::json;

// The bound is inclusive: an archive of 4,294,967,294 bytes passes validated(), one byte more is
// refused.
constexpr std::int64_t largestArchiveSize = 0xFFFF'FFFE;
constexpr std::size_t sha256Digits = 64;

// Being noreturn, it lets callers use an optional right after the check that refuses an empty one,
// and lets verified() end without a return.
[[noreturn]] void refuse() { throw ReleaseCheckError(ReleaseCheckError::Case::invalidRelease); }

// A decimal number with an optional sign; none for an empty part or any
// other character.
std::optional<std::int64_t> signedPart(std::string_view text) {
    std::string_view digits = text;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) digits.remove_prefix(1);
    // A lone sign leaves no digits and gives none.
    if (digits.empty() || digits.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    // Parses the whole text, not the stripped digits, so that a minus sign still counts.
    return NumberText::parseInt(text);
}

bool isHexDigits(std::string_view text) {
    // Digits of either letter case pass, but the length must be exactly 64.
    return text.size() == sha256Digits && text.find_first_not_of("0123456789abcdefABCDEF") == std::string_view::npos;
}

// The pointer leads into the object and is valid only while that lives. A field present with the
// value null gives a pointer to a JSON null, not a null pointer.
const json* field(const json& object, const char* key) {
    const auto found = object.find(key);
    return found == object.end() ? nullptr : &*found;
}

std::optional<std::string> textField(const json& object, const char* key) {
    const json* value = field(object, key);
    if (!value || !value->is_string()) return std::nullopt;
    return value->get<std::string>();
}

std::optional<std::int64_t> integerField(const json& object, const char* key) {
    const json* value = field(object, key);
    if (!value) return std::nullopt;
    // The unsigned test must come first, because is_number_integer() is also true for unsigned
    // values and a large one would then turn negative. 9223372036854775808 gives none, and so does
    // 1.0, which JSON parsing keeps as a floating-point number.
    if (value->is_number_unsigned()) {
        const auto n = value->get<std::uint64_t>();
        if (n > static_cast<std::uint64_t>(std::numeric_limits<std::int64_t>::max())) return std::nullopt;
        return static_cast<std::int64_t>(n);
    }
    if (value->is_number_integer()) return value->get<std::int64_t>();
    return std::nullopt;
}

// Checks presence, types, channel, date and that the address parses. The contents of tag, size and
// digest are left to validated(), so a decoded entry is not yet fit to offer.
std::optional<ReleaseFeedEntry> entryFrom(const json& object) {
    if (!object.is_object()) return std::nullopt;
    const auto channel = textField(object, "channel");
    const auto tag = textField(object, "tag");
    const auto published = textField(object, "published");
    const auto notes = textField(object, "notes");
    const auto download = textField(object, "download");
    const auto size = integerField(object, "size");
    const auto sha256 = textField(object, "sha256");
    const auto minimum = textField(object, "minimumSystemVersion");
    if (!channel || !tag || !published || !notes || !download || !size || !sha256 || !minimum) return std::nullopt;
    const auto knownChannel = ReleaseChannels::fromRawValue(*channel);
    const auto date = parseInternetDateTime(*published);
    if (!knownChannel || !date || !WebAddress::parse(*download)) return std::nullopt;
    return ReleaseFeedEntry{*knownChannel, *tag, *date, *notes, *download, *size, *sha256, *minimum};
}

// Writes the same eight fields that entryFrom() requires; a field added, renamed or dropped here
// must change there too.
json entryJson(const ReleaseFeedEntry& entry) {
    return json{{"channel", std::string(ReleaseChannels::rawValue(entry.channel))},
                {"tag", entry.tag},
                {"published", internetDateTime(entry.published)},
                {"notes", entry.notes},
                {"download", entry.download},
                {"size", entry.size},
                {"sha256", entry.sha256},
                {"minimumSystemVersion", entry.minimumSystemVersion}};
}

std::optional<json> parsedJSON(std::string_view text) {
    // The last argument turns parse exceptions off: bad JSON comes back as a discarded value. This
    // helps verified() keep to its one error type.
    json parsed = json::parse(text.begin(), text.end(), nullptr, false);
    if (parsed.is_discarded()) return std::nullopt;
    return parsed;
}

// The -1 puts everything on one line, and text beyond ASCII is written unescaped. Strict handling
// throws on invalid UTF-8 instead of replacing it.
std::string dumped(const json& value) { return value.dump(-1, ' ', false, json::error_handler_t::strict); }

class LivePostQuantumCheck final : public PostQuantumCheck {
public:
    bool isAvailable() const override { return PostQuantumSignature::isAvailable(); }
    bool isValid(const PostQuantumPublicKey& key, std::span<const std::uint8_t> signature,
                 std::span<const std::uint8_t> message) const override {
        return key.isValidSignature(signature, message);
    }
};

}  // namespace

std::optional<SystemVersion> SystemVersion::parsed(std::string_view text) {
    std::vector<std::string_view> parts;
    while (true) {
        // Splits at each dot and keeps empty parts, so "14..1" gives "14", "" and "1", and the
        // empty minor is refused below. Without a dot left, substr() takes the whole rest and the
        // loop ends.
        const std::size_t dot = text.find('.');
        parts.push_back(text.substr(0, dot));
        if (dot == std::string_view::npos) break;
        text.remove_prefix(dot + 1);
    }
    if (parts.size() != 2 && parts.size() != 3) return std::nullopt;
    const auto major = signedPart(parts[0]);
    const auto minor = signedPart(parts[1]);
    if (!major || !minor || *major < 0 || *minor < 0) return std::nullopt;
    // A third part that is not a number counts as 0 instead of failing the text, unlike the first
    // two.
    const std::int64_t patch = parts.size() == 3 ? signedPart(parts[2]).value_or(0) : 0;
    return SystemVersion{*major, *minor, patch};
}

SystemVersion SystemVersion::running() {
    // Read once, as the C library does not change while the process runs. An unreadable version
    // becomes 0.0.0, so entries that ask for a higher one are not offered.
    static const SystemVersion version = parsed(gnu_get_libc_version()).value_or(SystemVersion{});
    return version;
}

const PostQuantumCheck& PostQuantumCheck::live() {
    // The check holds no state, so one shared instance serves all callers; the reference stays
    // valid until the program exits.
    static const LivePostQuantumCheck check;
    return check;
}

std::string ReleaseFeed::url() { return ReleaseHost::feedURL(); }

std::vector<std::uint8_t> ReleaseFeed::signedMessage(std::span<const std::uint8_t> payload) {
    std::vector<std::uint8_t> message(signingContext.size() + payload.size());
    std::memcpy(message.data(), signingContext.data(), signingContext.size());
    // The data of an empty span may be null, which memcpy does not allow even for zero bytes. A
    // payload of 100 bytes gives a message of 125: 25 of context, then the payload.
    if (!payload.empty()) std::memcpy(message.data() + signingContext.size(), payload.data(), payload.size());
    return message;
}

ReleaseFeed ReleaseFeed::verified(std::string_view body, const Ed25519PublicKey& key,
                                  const std::vector<PostQuantumPublicKey>& postQuantumKeys,
                                  const PostQuantumCheck& postQuantum) {
    if (body.size() > maximumSize) refuse();
    const auto envelope = parsedJSON(body);
    if (!envelope || !envelope->is_object()) refuse();
    const auto format = integerField(*envelope, "format");
    const auto payloadText = textField(*envelope, "payload");
    const auto signatureText = textField(*envelope, "signature");
    if (!format || !payloadText || !signatureText) refuse();
    std::vector<std::string> postQuantumTexts;
    // A missing or null list counts as empty here, while a list of another type or with an item
    // that is not text refuses the feed, even where these signatures go unchecked later.
    if (const json* list = field(*envelope, "postQuantumSignatures"); list && !list->is_null()) {
        if (!list->is_array()) refuse();
        for (const auto& item : *list) {
            if (!item.is_string()) refuse();
            postQuantumTexts.push_back(item.get<std::string>());
        }
    }
    if (*format != 1) refuse();
    const auto payload = Base64::decode(*payloadText);
    if (!payload) refuse();
    const auto signature = Base64::decode(*signatureText);
    if (!signature) refuse();
    const auto message = signedMessage(*payload);
    // The signature covers the decoded payload bytes, not the JSON as rewritten, so spacing and
    // key order need no agreed form. The payload is parsed only after this passes.
    if (!key.isValidSignature(*signature, message)) refuse();
    auto feed = decoded(std::string_view(reinterpret_cast<const char*>(payload->data()), payload->size()));
    if (!feed) refuse();
    // With no post-quantum keys set, as with no check available, the Ed25519 signature decides
    // alone.
    if (postQuantumKeys.empty() || !postQuantum.isAvailable()) return std::move(*feed);

    std::vector<std::vector<std::uint8_t>> signatures;
    for (const auto& text : postQuantumTexts) {
        // Text that is not Base64 is passed over, not refused, so another signature in the list
        // can still match.
        if (auto decodedSignature = Base64::decode(text)) signatures.push_back(std::move(*decodedSignature));
    }
    // One valid pair of key and signature is enough, so a feed may carry signatures for several
    // keys. Two keys and three signatures take at most six checks.
    for (const auto& postQuantumKey : postQuantumKeys) {
        for (const auto& candidate : signatures) {
            if (candidate.size() != PostQuantumSignature::signatureBytes) continue;
            if (postQuantum.isValid(postQuantumKey, candidate, message)) return std::move(*feed);
        }
    }
    // Reached when keys and a working check exist but nothing matched, which includes a feed
    // without post-quantum signatures.
    refuse();
}

ReleaseVersion ReleaseFeed::validated(const ReleaseFeedEntry& entry, const std::vector<AppIdentity>& identities,
                                      const std::string& base) {
    const auto version = ReleaseVersion::fromTag(entry.tag);
    if (!version) refuse();
    const auto address = WebAddress::parse(entry.download);
    if (!address) refuse();
    const std::size_t slash = address->path.rfind('/');
    const std::string name = slash == std::string::npos ? address->path : address->path.substr(slash + 1);
    bool named = false;
    // The archive name must be the one an identity gives for this very version, so a tag cannot
    // point at another version's archive. With no identities every entry is refused.
    for (const auto& identity : identities) named = named || identity.releaseAssetName(*version) == name;
    if (!named) refuse();
    // The name alone does not settle where the archive lies; this ties the whole address to the
    // entry's tag and to base.
    if (!ReleaseHost::isAsset(entry.download, entry.tag, name, base)) refuse();
    if (entry.size < 1 || entry.size > largestArchiveSize) refuse();
    if (!isHexDigits(entry.sha256)) refuse();
    return *version;
}

std::optional<ReleaseUpdate> ReleaseFeed::update(const ReleaseVersion& installed, ReleaseChannel channel,
                                                 SystemVersion system, const std::vector<AppIdentity>& identities,
                                                 const std::string& base) const {
    const ReleaseFeedEntry* best = nullptr;
    std::optional<ReleaseVersion> bestVersion;
    for (const auto& entry : releases) {
        // Runs before the filters below, so an entry that would be skipped can still refuse the
        // feed.
        const ReleaseVersion version = validated(entry, identities, base);
        // Only stable users are filtered: the beta channel takes builds of both kinds, whichever
        // is newest.
        if (channel == ReleaseChannel::stable && entry.channel == ReleaseChannel::beta) continue;
        const auto minimum = SystemVersion::parsed(entry.minimumSystemVersion);
        // An unreadable minimum skips this entry only, without refusing the feed. On 2.36.0 an
        // entry that asks for 2.38 is passed over.
        if (!minimum || system < *minimum) continue;
        // Newer: greater numbers, or the same numbers and a greater build;
        // between equals the first in the feed stays.
        if (version <= installed || (bestVersion && version <= *bestVersion)) continue;
        // Points into releases, which this const method leaves unchanged, and is set together with
        // bestVersion. With 1.4.2 installed and entries 1.5.0, 1.4.0 and 1.5.1 that all suit, best
        // moves to 1.5.0, stays, then moves to 1.5.1.
        best = &entry;
        bestVersion = version;
    }
    if (!best) return std::nullopt;
    return ReleaseUpdate{best->tag, *bestVersion, ReleaseDownload{best->download, best->sha256, best->size},
                         std::string(UnicodeText::trimmingWhitespacesAndNewlines(best->notes)), best->channel};
}

std::string ReleaseFeed::encoded() const {
    // Starts as an array because a default JSON value is null: a feed without entries must be
    // written as [], or decoded() would refuse it.
    json list = json::array();
    for (const auto& entry : releases) list.push_back(entryJson(entry));
    return dumped(json{{"releases", list}});
}

std::optional<ReleaseFeed> ReleaseFeed::decoded(std::string_view text) {
    const auto root = parsedJSON(text);
    if (!root || !root->is_object()) return std::nullopt;
    const json* list = field(*root, "releases");
    if (!list || !list->is_array()) return std::nullopt;
    ReleaseFeed feed;
    for (const auto& item : *list) {
        auto entry = entryFrom(item);
        // One unreadable entry voids the whole list, so a feed is not shortened unnoticed. An
        // empty list is a valid feed, from which update() offers nothing.
        if (!entry) return std::nullopt;
        feed.releases.push_back(std::move(*entry));
    }
    return feed;
}

std::string ReleaseFeed::encodedEntry(const ReleaseFeedEntry& entry) { return dumped(entryJson(entry)); }

std::optional<ReleaseFeedEntry> ReleaseFeed::decodedEntry(std::string_view text) {
    const auto root = parsedJSON(text);
    // Text that is not JSON and JSON that is not a complete entry both give none.
    return root ? entryFrom(*root) : std::nullopt;
}

}  // namespace velk
