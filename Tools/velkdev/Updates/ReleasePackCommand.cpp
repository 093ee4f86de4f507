// `velkdev release-pack`: turns an install tree into a release's app folder
// (description, signed file list) and its archive, ready for
// `release-feed entry`.

#include <nlohmann/json.hpp>

#include <stdexcept>
#include <string>

#include "Command.hpp"
#include "Options.hpp"
#include "ReleasePublishing/AppFolderPacker.hpp"
#include "VelkCore/Model/Product/ReleaseVersion.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace {

using velkdev::Json;

// A key file holds the Base64 of a raw 32-byte private key (Ed25519) or
// seed (ML-DSA-65).
std::string packKeyText(const std::string& path) {
    const auto bytes = velk::FileBytes::read(path);
    if (!bytes) throw std::runtime_error("Could not read " + path + ".");
    // Surrounding whitespace goes before the Base64 is decoded, so a key file that ends in a
    // newline works too.
    return std::string(velk::UnicodeText::trimmingWhitespacesAndNewlines(*bytes));
}

// The folders are positional: INSTALL_DIR must come first and OUT_DIR last, with every option
// between them. All keys are read and checked before the packer is called, so a bad signing key
// stops the command before anything is packed.
Json releasePack(const velkdev::Args& args) {
    // Two arguments are the least that keep the range below valid: with exactly two it is empty,
    // with one its start would lie past its end.
    if (args.size() < 2)
        throw std::runtime_error("Usage: velkdev release-pack INSTALL_DIR --version V --build B --key-file F OUT_DIR");
    const velkdev::Options options(velkdev::Args(args.begin() + 1, args.end() - 1), {},
                                   {"--version", "--build", "--key-file", "--pq-key-file"});
    const auto version = velk::ReleaseVersion::parsed(options.required("--version"), options.required("--build"));
    if (!version) throw std::runtime_error("--version and --build are not a release version.");
    const auto raw = velk::Base64::decode(packKeyText(options.required("--key-file")));
    // Text that is not Base64 and bytes that do not form a private key both end in the same error
    // below.
    const auto key = raw ? velk::Ed25519PrivateKey::fromRaw(*raw) : std::nullopt;
    if (!key) throw std::runtime_error("The key file does not hold a Base64 Ed25519 private key.");
    // Each --pq-key-file value adds one post-quantum key. The option may be left out, and the
    // packer then gets an empty list and the Ed25519 key alone.
    std::vector<velk::PostQuantumPrivateKey> postQuantum;
    for (const auto& file : options.values("--pq-key-file"))
        postQuantum.push_back(velk::PostQuantumPrivateKey::fromBase64(packKeyText(file)));
    const auto packed = velk::AppFolderPacker::pack(args.front(), *version, *key, postQuantum, args.back());
    // The path is turned into a string for the JSON; size, hash and files are passed on as the
    // packer returned them.
    return Json{{"archive", packed.archive.string()},
                {"size", packed.size},
                {"sha256", packed.sha256},
                {"files", packed.files}};
}

VELKDEV_COMMAND("release-pack",
                "INSTALL_DIR --version V --build B --key-file F [--pq-key-file F] OUT_DIR",
                "write an install tree's description and signed file list, and zip it under the release's asset name",
                [](const velkdev::Args& args) { return velkdev::single([&] { return releasePack(args); }); });

}  // namespace
