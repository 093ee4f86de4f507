/*
 * Turns a diagnostic payload into a readable, redacted report and keeps payloads on disk until
 * they are finished with. CrashReport::make parses the payload, sets a short header over its JSON
 * and has up to three stages to meet the size limit: all threads, then the attributed ones, then a
 * cut. The store ties its steps together by the payload's hash, which is both file name and entry
 * in handled.txt. Saving refuses what either place knows, pending leaves out handled ids, and
 * finishing notes the id before deleting the file. These three steps share one lock.
 */
#include "VelkCore/Features/App/Diagnostics/CrashReport.hpp"

#include <fcntl.h>
#include <nlohmann/json.hpp>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <set>
#include <system_error>

#include "VelkCore/Features/App/Diagnostics/PrivacyRedactor.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/Files/LibraryLocation.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

namespace {

using Json = nlohmann::json;  // keys sorted, as the report's body wants them

// Begins with its own line feed because shortened() drops the one it cuts at. Its 21 bytes count
// towards the limit, so 65,515 remain for the text.
constexpr std::string_view shortenedMarker = "\n(shortened to 64 KB)";

// The member when it is a list of objects, else an empty list.
Json diagnosticList(const Json& payload, const char* key) {
    const auto found = payload.find(key);
    if (found == payload.end() || !found->is_array()) return Json::array();
    // One entry of another type discards the whole list: [{}, 3] gives an empty list, so later
    // steps can treat each entry as an object.
    for (const auto& item : *found)
        if (!item.is_object()) return Json::array();
    return *found;
}

// A missing or non-text time becomes "?", so the header's "Between" line can be written in either
// case.
std::string timeStamp(const Json& payload, const char* key) {
    const auto found = payload.find(key);
    return found != payload.end() && found->is_string() ? found->get<std::string>() : "?";
}

// Strings come out without JSON's quotes, other values as JSON text: the number 11 gives "11".
std::string plainText(const Json& value) {
    return value.is_string() ? value.get<std::string>() : value.dump();
}

// Builds the one-line account for the header from the metadata. A crash with signal 11,
// exceptionType 1 and no termination reason reads "quit unexpectedly (signal 11, exceptionType
// 1)".
std::string summary(const Json& diagnostic, CrashReport::Kind kind) {
    // Static, so that `meta` can refer to it when there is no metadata object; the lookups below
    // then simply find nothing.
    static const Json empty = Json::object();
    const auto found = diagnostic.find("diagnosticMetaData");
    const Json& meta = found != diagnostic.end() && found->is_object() ? *found : empty;
    if (kind == CrashReport::Kind::hang) {
        const auto duration = meta.find("hangDuration");
        if (duration != meta.end() && duration->is_string()) return "stopped responding for " + duration->get<std::string>();
        return "stopped responding for a while";
    }
    const auto reasonFound = meta.find("terminationReason");
    std::string reason = reasonFound != meta.end() && reasonFound->is_string() ? reasonFound->get<std::string>()
                                                                                : "quit unexpectedly";
    std::vector<std::string> parts;
    for (const char* key : {"signal", "exceptionType"}) {
        const auto value = meta.find(key);
        if (value != meta.end()) parts.push_back(std::string(key) + " " + plainText(*value));
    }
    if (parts.empty()) return reason;
    reason += " (";
    for (std::size_t i = 0; i < parts.size(); ++i) reason += (i ? ", " : "") + parts[i];
    return reason + ")";
}

// Takes its argument by value and changes that copy; the parsed payload must stay intact because
// make() may build the body a second time.
Json withoutRegionFormat(Json diagnostic) {
    const auto meta = diagnostic.find("diagnosticMetaData");
    if (meta != diagnostic.end() && meta->is_object()) meta->erase("regionFormat");
    return diagnostic;
}

// Drops the stacks of the threads not marked as attributed. A tree of an unexpected shape is
// returned unchanged, whereas a well-formed one without an attributed thread ends up with an empty
// list.
Json onlyAttributedThread(Json diagnostic) {
    const auto tree = diagnostic.find("callStackTree");
    if (tree == diagnostic.end() || !tree->is_object()) return diagnostic;
    const auto stacks = tree->find("callStacks");
    if (stacks == tree->end() || !stacks->is_array()) return diagnostic;
    // Checked over the whole list before anything is filtered, so an odd entry leaves all stacks
    // in place.
    for (const auto& stack : *stacks)
        if (!stack.is_object()) return diagnostic;
    Json kept = Json::array();
    for (const auto& stack : *stacks) {
        const auto attributed = stack.find("threadAttributed");
        if (attributed != stack.end() && attributed->is_boolean() && attributed->get<bool>()) kept.push_back(stack);
    }
    *stacks = std::move(kept);
    return diagnostic;
}

std::string body(const Json& crashes, const Json& hangs, bool attributedOnly) {
    const auto prepared = [&](const Json& list) {
        Json out = Json::array();
        for (const auto& diagnostic : list) {
            Json changed = withoutRegionFormat(diagnostic);
            out.push_back(attributedOnly ? onlyAttributedThread(std::move(changed)) : std::move(changed));
        }
        return out;
    };
    Json object = Json::object();
    // An empty list gets no key, so a payload with hangs alone shows no empty crash section.
    if (!crashes.empty()) object["crashDiagnostics"] = prepared(crashes);
    if (!hangs.empty()) object["hangDiagnostics"] = prepared(hangs);
    try {
        // The indented form puts the values on lines of their own. Redacting in chunks and cutting
        // at a line boundary both depend on these line feeds.
        return object.dump(2);
    } catch (const Json::exception&) {
        // The report then still has its header, with nothing below it.
        return {};
    }
}

// Length of the longest prefix of `text` that ends on a whole UTF-8 character.
std::size_t wholeCharacters(std::string_view text) {
    // Steps back over trailing continuation bytes (10xxxxxx) to the byte before them and compares
    // the length that byte announces with the bytes present. For "a" followed by E2 82, `back` is
    // 1 and E2 announces 3 bytes where 2 are there, so the result is 1.
    std::size_t end = text.size();
    std::size_t back = 0;
    while (back < 4 && back < end && (static_cast<unsigned char>(text[end - 1 - back]) & 0xC0) == 0x80) ++back;
    // Holds for an empty text and for one made of up to four continuation bytes alone: there is no
    // lead byte to look at.
    if (back == end) return 0;
    const auto lead = static_cast<unsigned char>(text[end - 1 - back]);
    std::size_t length = lead < 0x80 ? 1 : lead >= 0xF0 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC0 ? 2 : 1;
    return length > back + 1 ? end - 1 - back : end;
}

// The first bytes up to the limit, at a line boundary, then the marker.
std::string shortened(const std::string& text) {
    const std::size_t limit = CrashReport::maximumBytes - shortenedMarker.size();
    std::string cut = text.substr(0, limit);
    const std::size_t whole = wholeCharacters(cut);
    if (whole < cut.size()) {
        cut.resize(whole);
        // The replacement takes 3 bytes, so a cut that lost 1 byte grows to 2 over the limit. The
        // loop below then drops it again as a whole character.
        cut += "\xEF\xBF\xBD";  // the incomplete character's replacement
    }
    while (cut.size() > limit) cut.resize(wholeCharacters(cut.substr(0, cut.size() - 1)));
    // The line feed itself goes too. Without one the cut stays where it is, in the middle of the
    // line.
    if (const auto lastLine = cut.rfind('\n'); lastLine != std::string::npos) cut.resize(lastLine);
    return cut + std::string(shortenedMarker);
}

// The redacted text, or, once it is sure to pass `limit`, only its redacted
// leading lines up to a little beyond it (`whole` false). Every pass of the
// redactor stops at a line feed, so whole lines redact alone as they would in
// the text; terms holding a line feed take the whole text at once.
struct RedactedLead {
    std::string text;
    bool whole = true;
};

RedactedLead redactedLead(std::string_view text, const std::vector<std::string>& terms, std::size_t limit) {
    const bool lineLocal = std::none_of(terms.begin(), terms.end(),
                                        [](const std::string& term) { return term.find('\n') != std::string::npos; });
    if (!lineLocal) return {PrivacyRedactor::redact(text, terms), true};
    constexpr std::size_t chunk = 16'384;
    RedactedLead out;
    std::size_t at = 0;
    while (at < text.size()) {
        std::size_t end = text.size();
        // A chunk ends after the first line feed found 16,384 or more bytes on, so it can be
        // longer, up to the whole rest when no feed follows. Ending anywhere else could split a
        // term between two calls of the redactor.
        if (text.size() - at > chunk) {
            const auto feed = text.find('\n', at + chunk);
            end = feed == std::string_view::npos ? text.size() : feed + 1;
        }
        out.text += PrivacyRedactor::redact(text.substr(at, end - at), terms);
        at = end;
        // With 200,000 bytes of short lines that redaction leaves at their length, four chunks of
        // at least 16,385 bytes pass 65,536 and the loop stops. If the last chunk is the one that
        // passes the limit, the text is complete and `whole` stays true.
        if (out.text.size() > limit && at < text.size()) {
            out.whole = false;
            break;
        }
    }
    return out;
}

}  // namespace

std::string_view toString(CrashReport::Kind kind) { return kind == CrashReport::Kind::crash ? "crash" : "hang"; }

std::optional<CrashReport::Kind> crashReportKindFrom(std::string_view text) {
    if (text == "crash") return CrashReport::Kind::crash;
    if (text == "hang") return CrashReport::Kind::hang;
    return std::nullopt;
}

std::optional<CrashReport> CrashReport::make(std::string_view payload, const SystemDescription& system,
                                             const std::vector<std::string>& terms) {
    // The `false` turns parse exceptions off; broken JSON comes back as a discarded value instead.
    const Json parsed = Json::parse(payload, nullptr, false);
    if (parsed.is_discarded() || !parsed.is_object()) return std::nullopt;
    const Json crashes = diagnosticList(parsed, "crashDiagnostics");
    const Json hangs = diagnosticList(parsed, "hangDiagnostics");
    if (crashes.empty() && hangs.empty()) return std::nullopt;
    // A crash takes precedence when the payload has both kinds. The header then tells of the first
    // crash, while the body still lists the hangs.
    const Kind kind = crashes.empty() ? Kind::hang : Kind::crash;
    const Json& first = kind == Kind::crash ? crashes.front() : hangs.front();

    std::string header = "Tessmere " + std::string(toString(kind)) + " report\n";
    header += system.summary() + "\n";
    header += "Between " + timeStamp(parsed, "timeStampBegin") + " and " + timeStamp(parsed, "timeStampEnd") + "\n";
    header += "What happened: " + summary(first, kind) + "\n\n";

    // Only as much is redacted as the report can keep: a long payload's
    // later lines would be cut anyway.
    auto lead = redactedLead(header + body(crashes, hangs, false), terms, maximumBytes);
    // The second try starts again from the parsed lists, since the first result may already be
    // only a lead.
    if (!lead.whole || lead.text.size() > maximumBytes) lead = redactedLead(header + body(crashes, hangs, true), terms, maximumBytes);
    // Cutting comes after redaction, so no term can be cut in two before the redactor has seen it.
    if (!lead.whole || lead.text.size() > maximumBytes) lead.text = shortened(lead.text);
    return CrashReport{kind, std::move(lead.text)};
}

// ---- The store ---------------------------------------------------------------

namespace {

// Must equal the length identity() cuts its digest to, or save() would refuse each payload.
constexpr std::size_t payloadIdLength = 32;

// Only the names `identity` makes are ever read, listed or deleted: a file of
// another name put in the folder is none of the store's business.
bool isPayloadId(std::string_view id) {
    // Lower-case hex digits leave no room for a slash or dots, so a path built from an accepted id
    // stays inside the store's folder.
    return id.size() == payloadIdLength &&
           std::all_of(id.begin(), id.end(), [](char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'); });
}

std::optional<std::string> payloadIdOfName(std::string_view name) {
    constexpr std::string_view suffix = ".json";
    if (!name.ends_with(suffix)) return std::nullopt;
    const auto id = name.substr(0, name.size() - suffix.size());
    if (!isPayloadId(id)) return std::nullopt;
    return std::string(id);
}

// The bytes of a regular file, never through a link; none otherwise.
std::optional<std::string> readPayloadFile(const std::filesystem::path& file) {
    // O_NOFOLLOW makes opening a link fail, and O_NONBLOCK keeps the open from waiting for a
    // writer if the name belongs to a pipe.
    const int descriptor = ::open(file.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC | O_NONBLOCK);
    if (descriptor < 0) return std::nullopt;
    std::optional<std::string> bytes;
    struct stat status {};
    // Asks about the open descriptor rather than the path, so the file checked is the very one
    // that is read.
    if (::fstat(descriptor, &status) == 0 && S_ISREG(status.st_mode)) {
        std::string text;
        std::array<char, 65'536> buffer{};
        for (;;) {
            const auto count = ::read(descriptor, buffer.data(), buffer.size());
            if (count < 0) break;
            if (count == 0) {
                // Set at the end of the file alone: a failed read gives none instead of half a
                // payload, and an empty file gives an empty string.
                bytes = std::move(text);
                break;
            }
            text.append(buffer.data(), static_cast<std::size_t>(count));
        }
    }
    ::close(descriptor);
    return bytes;
}

}  // namespace

std::unique_ptr<CrashReportStore> CrashReportStore::standard(const std::optional<std::filesystem::path>& dataFolder) {
    const std::filesystem::path folder = dataFolder ? *dataFolder : LibraryLocation::dataFolder();
    return std::make_unique<CrashReportStore>((folder / "library.sqlite").parent_path() / "CrashReports");
}

std::string CrashReportStore::identity(std::string_view payload) {
    Sha256 digest;
    digest.update(payload.data(), payload.size());
    // Equal payloads get equal ids, which is how repeats are recognised. Stored names and handled
    // entries match only as long as this derivation stays the same.
    return digest.finishHex().substr(0, 32);
}

// Takes no lock itself: save(), pending() and finish() call it while holding `lock_`, which cannot
// be locked twice by one thread. Ids come back in file order, oldest first.
std::vector<std::string> CrashReportStore::handled() const {
    std::vector<std::string> ids;
    const auto text = FileBytes::read(directory_ / "handled.txt");
    if (!text) return ids;
    std::size_t start = 0;
    while (start <= text->size()) {
        // The last line has no line feed, so "not found" becomes the text's end. Two ids make 65
        // bytes: `start` goes 0, 33, 66 and the loop ends. Lines that are no id are skipped.
        const std::size_t end = std::min(text->find('\n', start), text->size());
        const auto id = std::string_view(*text).substr(start, end - start);
        if (isPayloadId(id)) ids.emplace_back(id);
        start = end + 1;
    }
    return ids;
}

bool CrashReportStore::save(std::string_view payload) {
    const std::string id = identity(payload);
    if (!isPayloadId(id)) return false;
    // Held from the checks to the write, so two threads with the same payload cannot both store
    // it.
    std::lock_guard guard(lock_);
    std::error_code error;
    const auto file = directory_ / (id + ".json");
    if (std::filesystem::exists(file, error)) return false;
    const auto ids = handled();
    // Keeps a report that was finished, and whose file is gone, from coming back when its payload
    // is delivered again.
    if (std::find(ids.begin(), ids.end(), id) != ids.end()) return false;
    std::filesystem::create_directories(directory_);
    FileBytes::writeAtomically(file, payload);
    return true;
}

std::vector<PendingCrashReport> CrashReportStore::pending() {
    std::lock_guard guard(lock_);
    const auto ids = handled();
    const std::set<std::string> done(ids.begin(), ids.end());
    std::vector<std::filesystem::path> files;
    std::error_code error;
    // A missing or unreadable folder sets `error` and ends the loop, which leaves the list as far
    // as it got.
    for (std::filesystem::directory_iterator it(directory_, error), end; !error && it != end; it.increment(error)) {
        const auto id = payloadIdOfName(it->path().filename().native());
        // A handled id can still have its file if an earlier deletion failed; it is not offered
        // again.
        if (id && !done.contains(*id)) files.push_back(it->path());
    }
    // Directory order is unspecified. Sorting by name gives a stable order, though names are
    // hashes and say nothing about age.
    std::sort(files.begin(), files.end(),
              [](const auto& a, const auto& b) { return a.filename().native() < b.filename().native(); });
    std::vector<PendingCrashReport> reports;
    for (const auto& file : files) {
        if (auto bytes = readPayloadFile(file)) reports.push_back(PendingCrashReport{file.stem().string(), std::move(*bytes)});
    }
    return reports;
}

bool CrashReportStore::finish(const PendingCrashReport& report) {
    if (!isPayloadId(report.id)) return false;
    std::lock_guard guard(lock_);
    auto ids = handled();
    ids.push_back(report.id);
    std::error_code error;
    std::filesystem::create_directories(directory_, error);
    if (error) return false;
    // Drops the oldest ids from the front: with 201 ids `first` is 1, and entries 1 to 200 are
    // written.
    const std::size_t first = ids.size() > handledLimit ? ids.size() - handledLimit : 0;
    std::string text;
    for (std::size_t i = first; i < ids.size(); ++i) {
        if (i > first) text += '\n';
        text += ids[i];
    }
    try {
        FileBytes::writeAtomically(directory_ / "handled.txt", text);
    } catch (const std::exception& error) {
        Log::goingPast(Log::crashReports(), "The handled reports could not be noted", error);
        // The payload stays in place, so the report remains pending and can be finished later.
        return false;
    }
    // A payload that is already gone passes the check below as not regular, and finishing it
    // succeeds.
    const auto file = directory_ / (report.id + ".json");
    // Only a regular file is ours to delete; a link under a payload's name stays.
    if (std::filesystem::is_regular_file(std::filesystem::symlink_status(file, error))) {
        if (!std::filesystem::remove(file, error) || error) return false;
    }
    return true;
}

}  // namespace velk
