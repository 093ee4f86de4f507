/*
 * Turns an app folder into a sorted list of its files, writes and reads that list as JSON, and
 * checks a folder against its signed list. walk gathers the entries, encoded writes them, and
 * decoded reads them back or gives none. verify goes from cheap to costly: a walk without digests,
 * the signature over the list's bytes, the comparison of paths, sizes and modes, and hashing last.
 * The list is parsed only after its signature has passed. Nothing is kept between calls.
 */
#include "VelkCore/Features/Updates/AppFolderFiles.hpp"

#include <sys/stat.h>
#include <tbb/parallel_for.h>

#include <algorithm>
#include <cstring>
#include <nlohmann/json.hpp>
#include <system_error>

#include "VelkCore/Features/Updates/ReleaseDownloader.hpp"
#include "VelkCore/Features/Updates/ReleaseFeed.hpp"
#include "VelkCore/Features/Updates/ReleaseInstallError.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/Files/FileName.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"

namespace velk::AppFolderFiles {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

namespace {

// A single error stands for every mismatch, so a caller can't tell which check refused. Being
// noreturn, it lets the code after a failed check use its optionals without another branch.
[[noreturn]] void refuseFolder() { throw ReleaseInstallError(ReleaseInstallError::Case::invalidBundle); }

// Anything but 0755 is written as "0644", so the mode must be one that walk admits.
std::string modeText(unsigned mode) { return mode == 0755 ? "0755" : "0644"; }

std::optional<unsigned> modeNamed(std::string_view text) {
    if (text == "0755") return 0755;
    if (text == "0644") return 0644;
    return std::nullopt;
}

// A relative path whose every component is a plain name, so a listed path
// never points outside the folder.
bool isPlainRelativePath(std::string_view path) {
    if (path.empty()) return false;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = path.find('/', start);
        // "bin/tessmere" is tested as "bin", then "tessmere". A leading, doubled or trailing slash
        // gives an empty component, which is tested like the others.
        const auto component = path.substr(start, slash == std::string_view::npos ? path.npos : slash - start);
        if (!FileName::isPlainName(component)) return false;
        if (slash == std::string_view::npos) return true;
        start = slash + 1;
    }
}

bool isListOrSignature(const std::string& path) { return path == listPath || path == signaturePath; }

// The folder itself must be a folder, never a link to one.
void checkRealFolder(const fs::path& folder) {
    struct stat status {};
    if (::lstat(folder.c_str(), &status) != 0) throw PosixError("lstat", errno);
    if (!S_ISDIR(status.st_mode)) refuseFolder();
}

}  // namespace

std::string programName(const AppIdentity& identity) {
    std::string name = identity.executableName();
    for (char& c : name) {
        // Only A to Z change, whatever the locale; other bytes, UTF-8 sequences included, stay as
        // they are.
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    }
    return name;
}

std::vector<AppFolderFile> walk(const fs::path& folder, bool withDigests, const CancelToken* cancel) {
    checkRealFolder(folder);
    std::vector<AppFolderFile> files;
    std::error_code ec;
    // Without the option to follow directory links, a linked folder comes up as an entry of its
    // own and is refused below instead of being entered.
    fs::recursive_directory_iterator it(folder, fs::directory_options::none, ec);
    if (ec) throw PosixError("opendir", ec.value());
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) throw PosixError("readdir", ec.value());
        checkCancelled(cancel);
        const fs::file_status status = it->symlink_status(ec);
        if (ec) throw PosixError("lstat", ec.value());
        // Directories are entered but not recorded, so an empty one makes no difference to the
        // list.
        if (fs::is_directory(status)) continue;
        if (!fs::is_regular_file(status)) refuseFolder();  // links, devices, sockets, pipes
        const std::string path = it->path().lexically_relative(folder).generic_string();
        // The list can't hold its own digest, nor that of the signature made over it. The skip
        // comes after the type check, so a link in either place is still refused.
        if (isListOrSignature(path)) continue;
        // The mask keeps the setuid, setgid and sticky bits, so 04755 is refused and not taken for
        // 0755.
        const auto mode = static_cast<unsigned>(status.permissions()) & 07777;
        if (mode != 0644 && mode != 0755) refuseFolder();
        const auto size = it->file_size(ec);
        if (ec) throw PosixError("lstat", ec.value());
        files.push_back(AppFolderFile{path, static_cast<std::int64_t>(size), mode, {}});
    }
    // A failed increment turns the iterator into the end iterator, which leaves the loop before
    // its own check runs. Without this line a half-read folder would pass for a complete one.
    if (ec) throw PosixError("readdir", ec.value());
    // Directory order is unspecified, and verify pairs entries by position, so both sides must use
    // this same order.
    std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    if (withDigests) {
        // Files are hashed side by side: a release is mostly a few large
        // files and many small ones, and one core alone is the slowest step.
        tbb::parallel_for(std::size_t(0), files.size(), HandOff::spread([&](std::size_t i) {
            // Each task writes only its own element and the vector no longer grows, so no lock is
            // needed.
            files[i].sha256 = ReleaseDownloader::sha256Of(folder / files[i].path, cancel);
        }));
    }
    return files;
}

std::string encoded(const std::vector<AppFolderFile>& files) {
    json list = json::array();
    for (const auto& file : files)
        list.push_back(json{{"path", file.path}, {"size", file.size}, {"mode", modeText(file.mode)}, {"sha256", file.sha256}});
    // The ordered JSON type keeps the fields as inserted, so equal input gives equal bytes, which
    // matters because the signature covers the bytes. A path that isn't valid UTF-8 makes dump
    // throw.
    return json{{"files", list}}.dump(1) + "\n";
}

std::optional<std::vector<AppFolderFile>> decoded(std::string_view text) {
    const json root = json::parse(text.begin(), text.end(), nullptr, false);
    // The key must be known to exist before it is indexed, since operator[] on a const object
    // requires it. Malformed text arrives here as a discarded value, not as an exception.
    if (root.is_discarded() || !root.is_object() || !root.contains("files") || !root["files"].is_array())
        return std::nullopt;
    std::vector<AppFolderFile> files;
    for (const auto& item : root["files"]) {
        if (!item.is_object()) return std::nullopt;
        const auto path = item.find("path"), size = item.find("size"), mode = item.find("mode"),
                   digest = item.find("sha256");
        if (path == item.end() || size == item.end() || mode == item.end() || digest == item.end()) return std::nullopt;
        // Types are settled before any get, which would throw on a mismatch where this function
        // promises none.
        if (!path->is_string() || !size->is_number_integer() || !mode->is_string() || !digest->is_string())
            return std::nullopt;
        const auto known = modeNamed(mode->get<std::string>());
        const auto relative = path->get<std::string>();
        // The sign test also catches sizes too large for 64 signed bits: 18446744073709551615
        // converts to -1. One bad entry rejects the whole list.
        if (!known || !isPlainRelativePath(relative) || size->get<std::int64_t>() < 0) return std::nullopt;
        files.push_back(AppFolderFile{relative, size->get<std::int64_t>(), *known, digest->get<std::string>()});
    }
    return files;
}

std::vector<std::uint8_t> signedMessage(std::span<const std::uint8_t> list) {
    std::vector<std::uint8_t> message(signingContext.begin(), signingContext.end());
    message.insert(message.end(), list.begin(), list.end());
    return message;
}

std::map<std::string, std::string> information(const fs::path& folder) {
    // Called for its refusals alone; the entries are dropped.
    walk(folder, false);
    const auto text = FileBytes::read(folder / infoPath);
    if (!text) refuseFolder();
    const json root = json::parse(text->begin(), text->end(), nullptr, false);
    if (root.is_discarded() || !root.is_object()) refuseFolder();
    std::map<std::string, std::string> fields;
    for (const auto& [key, value] : root.items()) {
        // Fields that aren't text are left out, not refused.
        if (value.is_string()) fields.emplace(key, value.get<std::string>());
    }
    return fields;
}

namespace {

// The first non-empty line is the Ed25519 signature and must pass. The lines after it are
// post-quantum signatures, of which one that matches any of the keys is enough.
bool signaturesPass(const std::vector<std::uint8_t>& message, const std::string& signatureText,
                    const Ed25519PublicKey& key, const std::vector<PostQuantumPublicKey>& postQuantumKeys,
                    const PostQuantumCheck& postQuantum) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < signatureText.size()) {
        // Without a final line feed, find gives npos and min makes it the text's end, so the last
        // line is still taken.
        const std::size_t end = std::min(signatureText.find('\n', start), signatureText.size());
        if (end > start) lines.push_back(signatureText.substr(start, end - start));
        start = end + 1;
    }
    if (lines.empty()) return false;
    const auto ed25519 = Base64::decode(lines[0]);
    if (!ed25519 || !key.isValidSignature(*ed25519, message)) return false;
    // With no post-quantum keys set, or no support for them on this system, the Ed25519 result
    // decides alone.
    if (postQuantumKeys.empty() || !postQuantum.isAvailable()) return true;
    for (std::size_t i = 1; i < lines.size(); ++i) {
        const auto signature = Base64::decode(lines[i]);
        // A line that doesn't decode or has another length is passed over, so a later line can
        // still match.
        if (!signature || signature->size() != PostQuantumSignature::signatureBytes) continue;
        for (const auto& postQuantumKey : postQuantumKeys) {
            if (postQuantum.isValid(postQuantumKey, *signature, message)) return true;
        }
    }
    return false;
}

}  // namespace

void verify(const fs::path& folder, const Ed25519PublicKey& key, const std::vector<PostQuantumPublicKey>& postQuantumKeys,
            const PostQuantumCheck& postQuantum, const CancelToken* cancel) {
    // Sizes and modes first: a folder that differs there is refused before
    // any of it is hashed.
    const auto present = walk(folder, false, cancel);
    const auto listText = FileBytes::read(folder / listPath);
    const auto signatureText = FileBytes::read(folder / signaturePath);
    if (!listText || !signatureText) refuseFolder();
    struct stat status {};
    // walk leaves these two out of its result, so the comparison below never sees them; their type
    // is checked here.
    for (const auto* path : {&listPath, &signaturePath}) {
        if (::lstat((folder / *path).c_str(), &status) != 0 || !S_ISREG(status.st_mode)) refuseFolder();
    }
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(listText->data());
    if (!signaturesPass(signedMessage({bytes, listText->size()}), *signatureText, key, postQuantumKeys, postQuantum))
        refuseFolder();
    const auto listed = decoded(*listText);
    if (!listed || listed->size() != present.size()) refuseFolder();
    // The signed list may come in any order, so a copy is sorted the way walk sorts.
    auto expected = *listed;
    std::sort(expected.begin(), expected.end(), [](const auto& a, const auto& b) { return a.path < b.path; });
    // walk gives each path once. With equal counts, a path listed twice puts some pair out of step
    // and is refused, as are missing and extra files.
    for (std::size_t i = 0; i < expected.size(); ++i) {
        const auto& want = expected[i];
        const auto& have = present[i];
        if (want.path != have.path || want.size != have.size || want.mode != have.mode) refuseFolder();
    }
    // Chars rather than vector<bool>, whose neighbouring elements share a word, so that parallel
    // writes would race.
    std::vector<char> equal(expected.size(), 0);
    tbb::parallel_for(std::size_t(0), expected.size(), HandOff::spread([&](std::size_t i) {
        // Digests are compared as text, so upper-case hexadecimal in the list would not match.
        equal[i] = ReleaseDownloader::sha256Of(folder / expected[i].path, cancel) == expected[i].sha256;
    }));
    if (std::find(equal.begin(), equal.end(), 0) != equal.end()) refuseFolder();
}

}  // namespace velk::AppFolderFiles
