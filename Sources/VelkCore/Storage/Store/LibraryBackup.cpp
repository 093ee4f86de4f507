// Library backups: writing, checking and restoring backup folders.

#include "VelkCore/Storage/Store/LibraryBackup.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <unicode/smpdtfmt.h>
#include <unicode/timezone.h>

#include <cmath>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>

#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Schema/Schema.hpp"
#include "VelkCore/Storage/Store/BackupStaging.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/Files/FileName.hpp"
#include "VelkCore/Support/Text/ByteCountText.hpp"
#include "VelkCore/Support/Text/InternetDate.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

namespace fs = std::filesystem;
using json = nlohmann::json;

LibraryBackupError LibraryBackupError::notABackup() {
    return LibraryBackupError(Kind::notABackup, "This folder is not a Tessmere library backup.");
}

LibraryBackupError LibraryBackupError::newerVersion() {
    return LibraryBackupError(Kind::newerVersion,
                              "This backup was made by a newer version of Tessmere. Update the app, then restore it.");
}

// The detail goes into the sentence in parentheses and is also handed over on its own, so it
// should read as a short clause without a full stop.
LibraryBackupError LibraryBackupError::damaged(const std::string& detail) {
    return LibraryBackupError(Kind::damaged, "This backup is damaged and cannot be restored (" + detail + ").", detail);
}

// Thrown by checkReplaceable; the name is the last part of the destination's path, not the whole
// path.
LibraryBackupError LibraryBackupError::destinationInUse(const std::string& name) {
    return LibraryBackupError(Kind::destinationInUse, "\u201C" + name +
                                                          "\u201D is not a Tessmere library backup, so it was left as "
                                                          "it is. Choose another name or folder.",
                              name);
}

// The sentence promises an unchanged library, so this error fits only failures before the first
// change. restore throws it around its call of create and nowhere later.
LibraryBackupError LibraryBackupError::safetyCopyFailed(const fs::path& folder, const std::string& cause) {
    return LibraryBackupError(Kind::safetyCopyFailed,
                              "The library was not restored: the copy of your current library could not be saved "
                              "in \u201C" + folder.string() + "\u201D (" + cause +
                                  "). Your current library was not changed.",
                              folder.string());
}

namespace LibraryBackup {

namespace {

// These names, and those of the documents a backup copies, must also stand in the list of staging
// files in BackupStaging.cpp. A file missing there would make removeFolder leave a failed backup's
// folder behind, and checkReplaceable refuse to replace a finished one.
constexpr const char* databaseName = "library.sqlite";
constexpr const char* manifestName = "backup.json";

struct Manifest {
    std::int64_t format = 1;
    double created = 0;
    std::string appVersion;
    std::int64_t schemaVersion = Schema::latestVersion;
    // File name to size in bytes, for the database and each document that was copied. The manifest
    // does not list itself.
    std::map<std::string, std::int64_t> files;
};

std::string encoded(const Manifest& manifest) {
    json files = json::object();
    for (const auto& [name, size] : manifest.files) files[name] = size;
    json root = {{"appVersion", manifest.appVersion},
                 {"created", internetDateTime(manifest.created)},
                 {"files", files},
                 {"format", manifest.format},
                 {"schemaVersion", manifest.schemaVersion}};
    // With the replace handler, text that is not valid UTF-8 is written with replacement
    // characters; the default handler would throw and fail the backup.
    return root.dump(2, ' ', false, json::error_handler_t::replace);  // keys sorted by the map
}

// Reads the manifest and checks its form only: a missing file, broken JSON, an absent key or a
// wrong type all end as notABackup. Keys beyond the five are ignored. Whether the listed files
// match is left to inspect.
Manifest decodedManifest(const fs::path& folder) {
    auto bytes = FileBytes::read(folder / manifestName);
    if (!bytes) throw LibraryBackupError::notABackup();
    // Parsing with exceptions turned off yields a discarded value for broken JSON, which the test
    // below catches.
    json root = json::parse(*bytes, nullptr, false);
    auto isInteger = [](const json& v) { return v.is_number_integer(); };
    if (root.is_discarded() || !root.is_object()) throw LibraryBackupError::notABackup();
    for (const char* key : {"format", "created", "appVersion", "schemaVersion", "files"}) {
        if (!root.contains(key)) throw LibraryBackupError::notABackup();
    }
    if (!isInteger(root["format"]) || !isInteger(root["schemaVersion"]) || !root["created"].is_string() ||
        !root["appVersion"].is_string() || !root["files"].is_object()) {
        throw LibraryBackupError::notABackup();
    }
    Manifest manifest;
    manifest.format = root["format"].is_number_unsigned() ? 0 : root["format"].get<std::int64_t>();
    manifest.schemaVersion = root["schemaVersion"].is_number_unsigned() ? 0 : root["schemaVersion"].get<std::int64_t>();
    auto created = parseInternetDateTime(root["created"].get<std::string>());
    if (!created) throw LibraryBackupError::notABackup();
    manifest.created = *created;
    manifest.appVersion = root["appVersion"].get<std::string>();
    for (auto& [name, size] : root["files"].items()) {
        // inspect joins these names to the backup's folder, so a name that is not a plain one is
        // refused before any path is built from it.
        if (!isInteger(size) || !FileName::isPlainName(name)) throw LibraryBackupError::notABackup();
        // A size past the signed 64-bit range becomes -1. No file has that size, so inspect then
        // reports the file as having the wrong size instead of comparing an overflowed number.
        manifest.files[name] = size.is_number_unsigned() && size.get<std::uint64_t>() > INT64_MAX
                                   ? -1
                                   : size.get<std::int64_t>();
    }
    return manifest;
}

// The size of a regular file (not followed through a link).
std::optional<std::int64_t> sizeOf(const fs::path& file) {
    struct stat st {};
    // lstat describes a link itself, so a link fails the regular-file test even when its target is
    // a regular file of the right size.
    if (::lstat(file.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
    return static_cast<std::int64_t>(st.st_size);
}

// The throwing form of sizeOf, for the database copy create has just made and must be able to
// measure.
std::int64_t size(const fs::path& file) {
    auto found = sizeOf(file);
    if (!found) throw LibraryBackupError::damaged(file.filename().string() + " cannot be read");
    return *found;
}

// The bytes of a sequencer document, read within its bound and never
// through a link; anything else is refused with a sentence naming the file.
std::string patternBytes(const fs::path& file) {
    const auto read = FileBytes::readPlain(file, maxPatternFileBytes);
    if (read.bytes) return *read.bytes;
    const std::string name = file.filename().string();
    // Each refusal the user can act on has its own sentence; missing and unreadable share the
    // general one after the switch.
    switch (read.problem) {
    case FileBytes::PlainReadProblem::link:
        throw LibraryBackupError::damaged(name + " is a link, not a file");
    case FileBytes::PlainReadProblem::notAFile:
        throw LibraryBackupError::damaged(name + " is not a plain file");
    case FileBytes::PlainReadProblem::tooLarge:
        throw LibraryBackupError::damaged(name + " holds " + fileSizeText(read.size) +
                                          ", more than a drum or melody document can");
    case FileBytes::PlainReadProblem::missing:
    case FileBytes::PlainReadProblem::unreadable:
        break;
    }
    throw LibraryBackupError::damaged(name + " cannot be read");
}

// The checks of patternBytes without the read: a link, no plain file or one
// past the bound.
void checkPatternFile(const fs::path& file) {
    struct stat st {};
    // Missing is accepted here because not every library has these documents. When the manifest
    // lists the file, the size check in inspect still refuses its absence.
    if (::lstat(file.c_str(), &st) != 0) return;  // missing: nothing to restore
    const std::string name = file.filename().string();
    if (S_ISLNK(st.st_mode)) throw LibraryBackupError::damaged(name + " is a link, not a file");
    if (!S_ISREG(st.st_mode)) throw LibraryBackupError::damaged(name + " is not a plain file");
    // A file of exactly the bound passes; one byte more is refused.
    if (st.st_size > maxPatternFileBytes)
        throw LibraryBackupError::damaged(name + " holds " + fileSizeText(st.st_size) +
                                          ", more than a drum or melody document can");
}

// The defaulted comparison orders by type, then name, which is what the map needs. A table and a
// trigger of the same name stay two separate entries.
struct ObjectKey {
    std::string type, name;
    auto operator<=>(const ObjectKey&) const = default;
};

// Tables, views and triggers (with their SQL) of a database, without SQLite's own.
std::map<ObjectKey, std::string> schemaObjects(SQLiteDB& db) {
    std::map<ObjectKey, std::string> objects;
    db.forEach("SELECT type, name, sql FROM sqlite_master WHERE type IN ('table', 'view', 'trigger')", [&](Row& row) {
        std::string name = row.text(1);
        // SQLite reserves the "sqlite_" prefix for its internal objects, such as sqlite_sequence,
        // which can appear without any migration naming them.
        if (!name.starts_with("sqlite_")) objects[{row.text(0), name}] = row.text(2);
    });
    return objects;
}

// A file from outside must hold only what the migrations make for its
// version: no extra tables, views or triggers (a trigger could rewrite the
// library on the next write). Tables left over as "…_new" are tolerated, as
// the data-moving steps expect them.
bool hasOnlyExpectedObjects(SQLiteDB& db, std::int64_t version) {
    // The expected schema is not kept as a list but made by running the migrations on an empty
    // in-memory database, so a new step is covered here as soon as it is in Schema::steps().
    SQLiteDB expected(":memory:");
    std::vector<Schema::Step> steps;
    for (const auto& step : Schema::steps()) {
        // Only steps up to the file's own version run: a file at version 3 is compared with what
        // steps 1 to 3 make, since objects of later steps would not belong in it.
        if (step.version <= version) steps.push_back(step);
    }
    Schema::migrate(expected, steps);
    const auto wanted = schemaObjects(expected);
    for (const auto& [key, sql] : schemaObjects(db)) {
        auto found = wanted.find(key);
        if (found == wanted.end()) {
            // The tolerance is for tables alone: a left-over "samples_new" table passes, while a
            // view or trigger with that ending is refused.
            if (key.type == "table" && key.name.ends_with("_new")) continue;
            return false;
        }
        // A trigger with an expected name could still do something else, so its SQL has to match
        // the migration's text exactly.
        if (key.type == "trigger" && found->second != sql) return false;
    }
    return true;
}

// Whether a backup may replace what stands at `destination`: nothing, an
// earlier backup or an empty folder. Throws destinationInUse otherwise.
void checkReplaceable(const fs::path& destination) {
    std::error_code ec;
    // The status is that of the path itself. A link is therefore never a directory here, and even
    // one that points to an earlier backup or to nothing ends in destinationInUse.
    auto status = fs::symlink_status(destination, ec);
    if (!fs::exists(status)) return;
    if (fs::is_directory(status) && fs::is_empty(destination, ec) && !ec) return;
    if (fs::is_directory(status)) {
        try {
            // An earlier backup has to pass the full inspection to be replaced. One that is
            // damaged or from a newer version throws here, is caught below and falls through to
            // destinationInUse, so it is kept.
            inspect(destination);
            // Replaced whole: so only when nothing but the backup's files is in it.
            if (BackupStaging::holdsOnlyBackupFiles(destination)) return;
        } catch (const LibraryBackupError&) {
        }
    }
    throw LibraryBackupError::destinationInUse(destination.filename().string());
}

}  // namespace

std::string timestamp(double date, std::string_view timeZone) {
    UErrorCode status = U_ZERO_ERROR;
    // The hour and minute are parted by a dot because the text becomes part of a folder name, as
    // in "2024-05-01 14.30". The fixed POSIX locale keeps the user's region from changing digits
    // or calendar.
    icu::SimpleDateFormat formatter(icu::UnicodeString("yyyy-MM-dd HH.mm"), icu::Locale("en_US_POSIX"), status);
    if (U_FAILURE(status)) return {};
    // The formatter takes ownership of the zone. An empty name means the system's current zone.
    formatter.adoptTimeZone(timeZone.empty() ? icu::TimeZone::createDefault()
                                             : icu::TimeZone::createTimeZone(icu::UnicodeString::fromUTF8(
                                                   icu::StringPiece(timeZone.data(), static_cast<int32_t>(timeZone.size())))));
    icu::UnicodeString text;
    // ICU counts dates in milliseconds, while `date` is in seconds.
    formatter.format(date * 1000.0, text);
    std::string out;
    text.toUTF8String(out);
    return out;
}

std::string suggestedName(double date) { return "Tessmere Library " + timestamp(date); }

// Tries "Name", then "Name 2", "Name 3" and so on. A link to nothing counts as taken. The name is
// only found free, not reserved, so whoever uses it must still cope with something appearing
// there.
fs::path uniqueURL(const fs::path& url) {
    std::error_code ec;
    if (!fs::exists(fs::symlink_status(url, ec))) return url;
    for (int n = 2;; ++n) {
        fs::path candidate = url.parent_path() / (url.filename().string() + " " + std::to_string(n));
        if (!fs::exists(fs::symlink_status(candidate, ec))) return candidate;
    }
}

// Builds the whole backup in a hidden folder beside the destination, inspects it there and only
// then moves it into place, so a failure while copying or checking leaves an earlier backup
// untouched.
LibraryBackupSummary create(LibraryStore& store, const fs::path& dataFolder, const fs::path& at,
                            std::string_view appVersion, double date, FileSystemCalls& calls) {
    fs::path destination = fs::absolute(at).lexically_normal();
    // "Backup/" names the folder "Backup", not an empty name inside it.
    if (!destination.has_filename() && destination.has_relative_path()) destination = destination.parent_path();
    const fs::path parent = destination.parent_path();
    fs::create_directories(parent);
    checkReplaceable(destination);  // before any work: nothing unrelated is ever replaced

    const std::string uuid = randomUUIDString();
    const fs::path staging = BackupStaging::folderFor(destination, uuid);
    // Claimed before the folder exists: if the process ends right after making it, the ledger
    // already names it for the next start. The claim stands outside the try, so it is still held
    // when the handler removes the folder.
    BackupStaging::Claim claim(dataFolder, uuid, staging);
    claim.makeFolder();
    try {
        Manifest manifest;
        // Whole seconds only: 1700000000.9 is recorded as 1700000000.
        manifest.created = std::floor(date);
        manifest.appVersion = appVersion;

        calls.step("copy database");
        store.writeConnection().backup(staging / databaseName);
        // Measured once the copy is complete, since inspect compares this number with the file's
        // size.
        manifest.files[databaseName] = size(staging / databaseName);

        for (std::string_view name : patternFiles) {
            // A document the library does not have is skipped and stays out of the manifest;
            // restore takes its absence to mean there was none.
            const fs::path source = dataFolder / name;
            std::error_code ec;
            if (!fs::exists(source, ec)) continue;
            calls.step("copy " + std::string(name));
            const auto bytes = patternBytes(source);
            FileBytes::writeNew(staging / name, bytes);
            // The size is that of the bytes written, not of the source, which may have been edited
            // since it was read.
            manifest.files[std::string(name)] = static_cast<std::int64_t>(bytes.size());
        }

        calls.step("write manifest");
        // Written after the other files because it lists their sizes.
        FileBytes::writeNew(staging / manifestName, encoded(manifest));

        // The copy goes through the same inspection restore starts with, while the destination is
        // still untouched. A copy that fails it is thrown away by the handler below.
        LibraryBackupSummary summary = inspect(staging);

        // Flushed before the move, so that after a power loss the final name does not stand for a
        // database that never reached the disk.
        calls.syncFile(staging / databaseName);
        try {
            calls.syncDirectory(staging);
        } catch (const PosixError& error) {
            // The files are flushed; only the flush of their names is unsure.
            Log::storage().debug("The backup's folder was not flushed: " + technicalDescription(error));
        }

        calls.step("put in place");
        std::error_code ec;
        if (!fs::exists(fs::symlink_status(destination, ec))) {
            AtomicFileReplace::moveNoReplace(staging, destination, calls);
        } else {
            // Checked again because the copying took time, and something unrelated may have been
            // put at the destination since the first check.
            checkReplaceable(destination);
            AtomicFileReplace::replaceItem(destination, staging, calls);
        }
        try {
            calls.syncDirectory(parent);
        } catch (const PosixError& error) {
            // The backup is in place; only the flush of its name is unsure.
            Log::storage().debug("The backup's parent folder was not flushed: " + technicalDescription(error));
        }
        return summary;
    } catch (...) {
        claim.removeFolder();
        throw;
    }
}

// Goes from cheap to costly: the manifest, then file sizes, then the database itself. A manifest
// that does not hold up means notABackup; a fault found after that means damaged, or newerVersion
// for a schema this build does not know.
LibraryBackupSummary inspect(const fs::path& folder) {
    const Manifest manifest = decodedManifest(folder);
    if (manifest.files.empty() || !manifest.files.contains(databaseName)) throw LibraryBackupError::notABackup();
    for (const auto& [name, recorded] : manifest.files) {
        if (name != databaseName) checkPatternFile(folder / name);
        auto actual = sizeOf(folder / name);
        if (!actual || *actual != recorded) throw LibraryBackupError::damaged(name + " is missing or has the wrong size");
    }
    try {
        SQLiteDB db(folder / databaseName, true);
        // SQLite answers with the single row "ok" for a sound database and with descriptions of
        // the problems otherwise, so the first row decides.
        auto check = db.query("PRAGMA integrity_check", [](Row& row) { return row.text(0); });
        if (check.empty() || check.front() != "ok") throw LibraryBackupError::damaged("the library did not pass its check");
        const std::int64_t version = db.scalarInt("PRAGMA user_version").value_or(0);
        // Has to come before the comparison of objects: the steps of a newer schema are unknown
        // here, so its additional tables would be reported as damage.
        if (version > Schema::latestVersion) throw LibraryBackupError::newerVersion();
        if (!hasOnlyExpectedObjects(db, version)) throw LibraryBackupError::damaged("the library did not pass its check");
        LibraryBackupSummary summary;
        summary.created = manifest.created;
        summary.appVersion = manifest.appVersion;
        summary.folders = db.scalarInt("SELECT COUNT(*) FROM roots WHERE transient = 0").value_or(0);
        summary.samples =
            db.scalarInt("SELECT COUNT(*) FROM samples WHERE root_id IN (SELECT id FROM roots WHERE transient = 0)")
                .value_or(0);
        return summary;
    } catch (const LibraryBackupError&) {
        // Passed on as it is, so that a newer version's refusal keeps its kind; other failures
        // while reading the database become damaged below.
        throw;
    } catch (const std::exception& error) {
        throw LibraryBackupError::damaged(error.what());
    }
}

// Works in three stages: check the backup and read its documents, save the current library, then
// replace. The first two leave the current library as it was; a failure in the third is reported
// together with the safety copy's place.
fs::path restore(const fs::path& backup, LibraryStore& store, const fs::path& dataFolder, const fs::path& safetyCopyIn,
                 std::string_view appVersion, double date, FileSystemCalls& calls) {
    inspect(backup);
    // A document the manifest does not list has not been checked: one that is
    // a link (or no plain file) could copy any file of the user's into the
    // data folder, readable by others, and one past the bound would be read
    // whole. Refuse it, and read every document now, before anything changes.
    std::map<std::string_view, std::optional<std::string>> documents;
    for (std::string_view name : patternFiles) {
        checkPatternFile(backup / name);
        std::error_code ec;
        // An empty entry records that the backup has no such document, which later removes the
        // library's current one.
        if (fs::exists(fs::symlink_status(backup / name, ec))) documents[name] = patternBytes(backup / name);
        else documents[name] = std::nullopt;
    }
    // The timestamp stops at the minute, so a second restore within the same minute gets " 2"
    // added to its folder's name.
    const fs::path safety = uniqueURL(safetyCopyIn / ("Before restore " + timestamp(date)));
    try {
        create(store, dataFolder, safety, appVersion, date, calls);
    } catch (const std::exception& error) {
        throw LibraryBackupError::safetyCopyFailed(safetyCopyIn, technicalDescription(error));
    }

    // From here on the safety backup stays, whatever happens.
    try {
        // The file's check reads on a connection of its own: the contents are
        // replaced once it has reported and let go of the file.
        calls.step("await the file's check");
        store.writeConnection().awaitWriteAdmission();
        store.dropReadConnection();
        calls.step("replace database");
        store.writeConnection().replaceContents(backup / databaseName);
        // inspect also accepts backups of older schema versions, so the steps they lack are run on
        // the replaced contents before the library is used again.
        Schema::migrate(store.writeConnection(), Schema::steps());
        // Written from the bytes read at the start, so a change to the backup folder in the
        // meantime has no effect.
        for (const auto& [name, bytes] : documents) {
            const fs::path target = dataFolder / name;
            std::error_code ec;
            if (bytes) {
                calls.step("restore " + std::string(name));
                FileBytes::writeAtomically(target, *bytes);
            } else if (fs::exists(fs::symlink_status(target, ec))) {
                // The restored library had no such document, so keeping the current one would mix
                // two libraries. A link here is removed itself, not what it points to.
                fs::remove(target);
            }
        }
    } catch (const std::exception& error) {
        // The library may be partly replaced by now, so the error carries the path of the safety
        // copy it can be brought back from.
        throw LibraryRestoreError(technicalDescription(error), safety);
    }
    return safety;
}

}  // namespace LibraryBackup

}  // namespace velk
