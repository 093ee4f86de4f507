// Putting an unpacked pack in place, journaled, and finishing or undoing an
// interrupted install at the next start.

#include <algorithm>
#include <nlohmann/json.hpp>
#include <system_error>

#include "VelkCore/Features/Audio/ML/Hub/ModelInstallError.hpp"
#include "VelkCore/Features/Audio/ML/Hub/ModelDownloader.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/Files/FileName.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"
#include "VelkCore/Support/Logging/Log.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

void removePlacementQuietly(const fs::path& path) {
    std::error_code ec;
    fs::remove_all(path, ec);
}

void moveQuietly(const fs::path& from, const fs::path& to, FileSystemCalls& calls) {
    try {
        AtomicFileReplace::moveNoReplace(from, to, calls);
    } catch (const std::exception& error) {
        // Clean-up and undo steps go on past a failure.
        Log::goingPast(Log::models(), "A model file could not be moved back during clean-up", error);
    }
}

// Keeps the first position of a name and skips repeats, so recover() can merge names from the
// journal with names found on disk.
void append(std::vector<std::string>& names, const std::string& name) {
    if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(name);
}

// The names a pack file had before a new version: its candidates.
std::vector<std::string> earlierCopies(const std::string& name) { return modelFileCandidates(name); }

bool isPackage(const std::string& name) { return modelCompileCache(name).has_value(); }

// The journal is rewritten whole after each move, never appended to.
void writeJournal(const fs::path& url, const ModelInstallJournal& journal) {
    FileBytes::writeAtomically(url, journal.encoded());
}

// The staging folder must be a folder directly inside the models folder,
// since the journal names it by its last component only.
bool isModelsChild(const fs::path& staging, const fs::path& models) {
    // recover() rebuilds the path as models folder plus this name, so the name must be usable on
    // its own.
    if (!FileName::isPlainName(staging.filename().string())) return false;
    std::error_code ec;
    // equivalent() compares the folders themselves, so two spellings of the same path match.
    // symlink_status() does not follow links, so a link that points to a folder is turned down.
    return fs::equivalent(staging.parent_path(), models, ec) && !ec &&
           fs::is_directory(fs::symlink_status(staging, ec));
}

}  // namespace

// These seven keys are the ones decoded() demands; a key renamed in one place only would make
// recovery discard the journal.
std::string ModelInstallJournal::encoded() const {
    nlohmann::ordered_json object = {{"packID", packID},   {"version", version}, {"staging", staging},
                                     {"aside", aside},     {"arrived", arrived}, {"pending", pending},
                                     {"asideFiles", asideFiles}};
    return object.dump();
}

std::optional<ModelInstallJournal> ModelInstallJournal::decoded(std::string_view bytes) {
    // With exceptions switched off, broken JSON comes back as a discarded value, so a damaged
    // journal gives nullopt instead of a throw.
    const auto root = nlohmann::json::parse(bytes, nullptr, false);
    if (root.is_discarded() || !root.is_object()) return std::nullopt;
    ModelInstallJournal journal;
    auto text = [&](const char* key, std::string& into) {
        auto found = root.find(key);
        if (found == root.end() || !found->is_string()) return false;
        into = found->get<std::string>();
        return true;
    };
    auto names = [&](const char* key, std::vector<std::string>& into) {
        auto found = root.find(key);
        if (found == root.end() || !found->is_array()) return false;
        for (const auto& item : *found) {
            // recover() joins these names to folder paths and then moves or deletes what is there,
            // so a single name that is not plain rejects the whole journal.
            if (!item.is_string() || !FileName::isPlainName(item.get<std::string>())) return false;
            into.push_back(item.get<std::string>());
        }
        return true;
    };
    if (!text("packID", journal.packID) || !text("version", journal.version) || !text("staging", journal.staging) ||
        !text("aside", journal.aside) || !names("arrived", journal.arrived) || !names("pending", journal.pending) ||
        !names("asideFiles", journal.asideFiles))
        return std::nullopt;
    if (!FileName::isPlainName(journal.staging) || !FileName::isPlainName(journal.aside)) return std::nullopt;
    return journal;
}

// For each pack file the earlier copies go to the aside folder, then the new file moves from
// staging into the models folder, with the journal rewritten after every move. The version is
// recorded last, so a recorded version means that all files are in place.
void ModelDownloader::place(const ModelPack& pack, const std::string& version, const fs::path& staging,
                            const ModelStore& store, FileSystemCalls& calls) {
    const fs::path& models = store.folder;
    if (!isModelsChild(staging, models)) throw ModelInstallError(ModelInstallError::Case::invalidArchive);
    // All files are looked at before the first move, so an incomplete pack leaves the installed
    // one untouched.
    for (const auto& name : pack.files) {
        std::error_code ec;
        const auto status = fs::symlink_status(staging / name, ec);
        if (!fs::exists(status) || fs::is_symlink(status))
            throw ModelInstallError(ModelInstallError::Case::invalidArchive);
    }

    const std::string asideName = ".replaced-" + randomUUIDString();
    // A sibling of the staging folder, so the journal can name it by its last component as well.
    const fs::path aside = models / asideName;
    std::error_code made;
    fs::create_directories(aside, made);
    if (made) throw PosixError("mkdir", made.value());

    const fs::path journalURL = store.journalURL(pack.id);
    // Starts with every file pending and nothing arrived or put aside. For files a and b, after a
    // is placed, pending is {b} and arrived is {a}.
    ModelInstallJournal journal{pack.id, version, staging.filename().string(), asideName, {}, pack.files, {}};
    try {
        // Written before the first move, so an interruption at any later point finds a journal to
        // work from.
        writeJournal(journalURL, journal);
        for (const auto& name : pack.files) {
            for (const auto& copy : earlierCopies(name)) {
                if (!ModelStore::hasItem(models / copy)) continue;
                // If the process stops between this move and the journal write, the copy is in the
                // aside folder but not listed. recover() covers that gap by also reading the
                // folder itself.
                AtomicFileReplace::moveNoReplace(models / copy, aside / copy, calls);
                journal.asideFiles.push_back(copy);
                writeJournal(journalURL, journal);
            }
            // A stop right after this move leaves the name pending although it is no longer in
            // staging; recover() then sees it in the models folder and counts it as arrived.
            AtomicFileReplace::moveNoReplace(staging / name, models / name, calls);
            std::erase(journal.pending, name);
            journal.arrived.push_back(name);
            writeJournal(journalURL, journal);
            if (isPackage(name)) {
                // The loader compiles a package again when it is newer than its cache.
                std::error_code ignored;
                fs::last_write_time(models / name, fs::file_time_type::clock::now(), ignored);
            }
        }
        // The lock covers only the change to the record, not the moves. A failure to record lands
        // in the catch below and undoes the placement as well.
        std::lock_guard guard(ModelStore::recordLock());
        store.record(pack.id, version);
    } catch (const std::exception&) {
        // Works from the lists in memory, which already include a move whose journal write failed.
        // The new files are removed first so that their names are free for the earlier copies
        // coming back.
        for (const auto& name : journal.arrived) removePlacementQuietly(models / name);
        for (const auto& name : journal.asideFiles) moveQuietly(aside / name, models / name, calls);
        removePlacementQuietly(aside);
        removePlacementQuietly(journalURL);
        throw ModelInstallError(ModelInstallError::Case::installFailed);
    }
    // The journal goes last. A stop between these two lines leaves one with nothing pending, which
    // recover() treats as complete: it records the version again and cleans up.
    removePlacementQuietly(aside);
    removePlacementQuietly(journalURL);
}

void ModelStore::recoverInterruptedInstall(FileSystemCalls& calls) const {
    // The paths are collected first because recover() adds and removes entries in this same
    // folder, which would disturb a running iteration.
    std::vector<fs::path> journals;
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        // Staging folders start with ".installing-", which does not match this prefix.
        if (name.starts_with(".install-") && it->path().extension() == ".json") journals.push_back(it->path());
    }
    for (const auto& url : journals) {
        const auto bytes = FileBytes::read(url);
        const auto journal = bytes ? ModelInstallJournal::decoded(*bytes) : std::nullopt;
        // Without a readable journal nothing can be finished or undone, so only the journal file
        // is removed.
        if (!journal) {
            removePlacementQuietly(url);
            continue;
        }
        recover(*journal, url, calls);
    }
}

// Tries to carry the install forward from the pending names, and records the version once each is
// in the models folder. Otherwise it takes the arrived files out and puts the earlier copies back.
void ModelStore::recover(const ModelInstallJournal& journal, const fs::path& journalURL,
                         FileSystemCalls& calls) const {
    const fs::path staging = folder / journal.staging;
    const fs::path aside = folder / journal.aside;
    // Working copies, since both lists grow as pending names are settled and the undo steps below
    // need the full result.
    std::vector<std::string> arrived = journal.arrived;
    std::vector<std::string> asideFiles = journal.asideFiles;

    // A name still in the staging folder never moved in, so whatever has its
    // name in the models folder is an earlier copy; only without it does the
    // name in the models folder count as arrived.
    bool complete = true;
    for (const auto& name : journal.pending) {
        if (ModelStore::hasItem(staging / name)) {
            try {
                for (const auto& copy : earlierCopies(name)) {
                    if (!ModelStore::hasItem(folder / copy)) continue;
                    std::error_code made;
                    // The aside folder may be gone by now, and creating one that exists does no
                    // harm.
                    fs::create_directories(aside, made);
                    AtomicFileReplace::moveNoReplace(folder / copy, aside / copy, calls);
                    append(asideFiles, copy);
                }
                AtomicFileReplace::moveNoReplace(staging / name, folder / name, calls);
            } catch (const std::exception& error) {
                // The journal keeps what was placed; the next start finishes it.
                Log::goingPast(Log::models(), "Placing a model file stopped; the next start resumes it", error);
                complete = false;
                break;
            }
            append(arrived, name);
        } else if (ModelStore::hasItem(folder / name)) {
            append(arrived, name);
        } else {
            // The file is in neither folder, so the new version cannot be completed and the undo
            // below takes over.
            complete = false;
            break;
        }
    }

    if (complete) {
        try {
            std::lock_guard guard(recordLock());
            record(journal.packID, journal.version);
        } catch (const std::exception& error) {
            Log::goingPast(Log::models(), "The placed models could not be recorded; the next start tries again", error);
            return;  // everything stays for the next start
        }
        removePlacementQuietly(staging);
        removePlacementQuietly(aside);
        // Removed after the folders it names, so a stop during clean-up leaves the journal to
        // start it again.
        removePlacementQuietly(journalURL);
        return;
    }

    std::vector<std::string> restore;
    std::error_code ec;
    // Joins what is really in the aside folder with what the journal lists. If the journal has a
    // and the folder holds a and b, because the stop came before b was written down, both are
    // restored, each once.
    for (fs::directory_iterator it(aside, ec), end; !ec && it != end; it.increment(ec))
        append(restore, it->path().filename().string());
    for (const auto& name : asideFiles) append(restore, name);
    // As in place(), new files leave before earlier copies return, since both can have the same
    // name.
    for (const auto& name : arrived) removePlacementQuietly(folder / name);
    for (const auto& name : restore) moveQuietly(aside / name, folder / name, calls);
    removePlacementQuietly(staging);
    removePlacementQuietly(aside);
    removePlacementQuietly(journalURL);
}

}  // namespace velk
