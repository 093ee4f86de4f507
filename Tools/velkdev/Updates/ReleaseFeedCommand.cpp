// `velkdev release-feed`: the publishing side of the signed release feed
// (entry, add, sign) and the reader's verdict on a served feed (verify).

#include <nlohmann/json.hpp>

#include <ctime>
#include <stdexcept>
#include <string>

#include "Command.hpp"
#include "Options.hpp"
#include "ReleasePublishing/ReleaseFeedPublisher.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelManifest.hpp"
#include "VelkCore/Features/Updates/HostingURLs.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace {

using velkdev::Json;

// For files that must exist: a failed read becomes an error naming the path. feedAdd reads its
// feed directly instead, because there a missing file is allowed.
std::string feedFileText(const std::string& path) {
    auto bytes = velk::FileBytes::read(path);
    if (!bytes) throw std::runtime_error("Could not read " + path + ".");
    return *bytes;
}

velk::ReleaseChannel feedChannelNamed(const std::string& text) {
    if (auto channel = velk::ReleaseChannels::fromRawValue(text)) return *channel;
    throw std::runtime_error("Not a release channel: " + text);
}

// A summary of the feed in its own order. The notes and the time that feedEntry puts in are not
// part of it. A feed without releases gives an empty array, not null.
Json feedReleasesJson(const velk::ReleaseFeed& feed) {
    Json releases = Json::array();
    for (const auto& entry : feed.releases) {
        releases.push_back(Json{{"channel", std::string(velk::ReleaseChannels::rawValue(entry.channel))},
                                {"tag", entry.tag},
                                {"size", entry.size},
                                {"sha256", entry.sha256},
                                {"minimumSystemVersion", entry.minimumSystemVersion}});
    }
    return Json{{"releases", releases}};
}

// The signature is checked before anything is listed: the releases come from what
// ReleaseFeed::verified returns, never from the raw file text.
Json feedVerify(const velkdev::Args& args) {
    if (args.empty()) throw std::runtime_error("Usage: velkdev release-feed verify FILE --key B64 [--pq-key B64]");
    // args[0] is the file, so the options start one further on. The emptiness check above has to
    // come first, as begin() + 1 is not valid on an empty list.
    const velkdev::Options options(velkdev::Args(args.begin() + 1, args.end()), {}, {"--key", "--pq-key"});
    namespace signature = velk::ModelManifestSignature;
    const auto keys = signature::publicKeys({options.required("--key")});
    if (keys.empty()) throw std::runtime_error("--key is not a Base64 Ed25519 public key.");
    // --pq-key may be left out, and its value is split into words first, so one option can carry
    // several keys.
    const auto postQuantum = signature::postQuantumKeys(signature::words(options.value("--pq-key").value_or("")));
    return feedReleasesJson(velk::ReleaseFeed::verified(feedFileText(args[0]), keys[0], postQuantum));
}

// Describes one archive as a feed entry. --tag and --minimum must be given; the channel falls back
// to stable and the base to the program's own release address. The entry is stamped with the
// current time, so two runs over the same archive can differ.
Json feedEntry(const velkdev::Args& args) {
    if (args.empty())
        throw std::runtime_error(
            "Usage: velkdev release-feed entry ARCHIVE --tag T --channel C --notes TEXT --minimum V --base URL");
    const velkdev::Options options(velkdev::Args(args.begin() + 1, args.end()), {},
                                   {"--tag", "--channel", "--notes", "--minimum", "--base"});
    const auto made = velk::ReleaseFeedPublisher::entry(
        args[0], options.required("--tag"), options.value("--notes").value_or(""),
        feedChannelNamed(options.value("--channel").value_or("stable")), options.required("--minimum"),
        static_cast<double>(std::time(nullptr)), options.value("--base").value_or(velk::HostingURLs::releases()));
    // The library's own encoding is parsed back into JSON, so the printed entry has the form that
    // decodedEntry reads in the add step.
    return Json::parse(velk::ReleaseFeed::encodedEntry(made));
}

// Returns the enlarged feed as the command's output and leaves FEED.json as it was; the caller
// stores the result.
Json feedAdd(const velkdev::Args& args) {
    if (args.size() < 2) throw std::runtime_error("Usage: velkdev release-feed add FEED.json ENTRY.json [--keep-newer]");
    const velkdev::Options options(velkdev::Args(args.begin() + 2, args.end()), {"--keep-newer"}, {});
    // A feed not written yet starts empty.
    const auto feedText = velk::FileBytes::read(args[0]);
    // Two cases are kept apart: no file text gives an empty feed to add to, while text that does
    // not decode leaves `feed` without a value and is refused below, so a damaged feed is not
    // replaced by a new one.
    const auto feed = feedText ? velk::ReleaseFeed::decoded(*feedText) : velk::ReleaseFeed{};
    if (!feed) throw std::runtime_error(args[0] + " is not a release feed.");
    const auto added = velk::ReleaseFeed::decodedEntry(feedFileText(args[1]));
    if (!added) throw std::runtime_error(args[1] + " is not a release feed entry.");
    return Json::parse(velk::ReleaseFeedPublisher::adding(*feed, *added, options.has("--keep-newer")).encoded());
}

// Takes a decoded feed and returns its signed envelope as output; the input file is not changed.
// The key text is trimmed before decoding, so a line break at the end of the key file does no
// harm.
Json feedSign(const velkdev::Args& args) {
    if (args.empty()) throw std::runtime_error("Usage: velkdev release-feed sign FEED.json --key-file F");
    const velkdev::Options options(velkdev::Args(args.begin() + 1, args.end()), {}, {"--key-file"});
    const auto feed = velk::ReleaseFeed::decoded(feedFileText(args[0]));
    if (!feed) throw std::runtime_error(args[0] + " is not a release feed.");
    // The key file holds the Base64 of the raw 32-byte private key.
    const auto raw = velk::Base64::decode(
        std::string(velk::UnicodeText::trimmingWhitespacesAndNewlines(feedFileText(options.required("--key-file")))));
    // Text that is not Base64 and bytes that make no key both end as an empty `key`, so one check
    // covers both.
    const auto key = raw ? velk::Ed25519PrivateKey::fromRaw(*raw) : std::nullopt;
    if (!key) throw std::runtime_error("The key file does not hold a Base64 Ed25519 private key.");
    return Json::parse(velk::ReleaseFeedPublisher::signedFeed(*feed, *key, {}));
}

// Picks the step by its first word and passes on the rest. For "verify feed.json --key K" the step
// is "verify" and feedVerify gets feed.json, --key and K, with the file at index 0.
Json releaseFeedStep(const velkdev::Args& args) {
    const std::string step = args.empty() ? "" : args[0];
    // The empty case is split off because begin() + 1 would step past the end; an empty step then
    // falls through to the usage error.
    const velkdev::Args rest = args.empty() ? velkdev::Args{} : velkdev::Args(args.begin() + 1, args.end());
    if (step == "verify") return feedVerify(rest);
    if (step == "entry") return feedEntry(rest);
    if (step == "add") return feedAdd(rest);
    if (step == "sign") return feedSign(rest);
    throw std::runtime_error("Usage: velkdev release-feed verify|entry|add|sign ...");
}

VELKDEV_COMMAND("release-feed",
                "verify FILE --key B64 [--pq-key B64] | entry ARCHIVE --tag T --channel C --notes TEXT --minimum V "
                "--base URL | add FEED.json ENTRY.json [--keep-newer] | sign FEED.json --key-file F",
                "check a served release feed and list its builds, or make an entry, a feed and its signed envelope",
                [](const velkdev::Args& args) { return velkdev::single([&] { return releaseFeedStep(args); }); });

}  // namespace
