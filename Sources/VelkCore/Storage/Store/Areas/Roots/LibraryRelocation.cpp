// Locate Moved Folder: the lookups that identify a picked folder, the added
// folders that are gone, and the two writes that point rows at a folder's
// new place. Files are never touched.

#include "VelkCore/Storage/Store/Areas/Roots/LibraryRelocation.hpp"

#include <sys/stat.h>

#include <algorithm>

#include "VelkCore/Features/Library/Relocation/FolderRelocation.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/SQLPlaceholders.hpp"
#include "VelkCore/Support/Text/LocalizedCompare.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/StoreConnections.hpp"

namespace velk {

namespace {

// Fingerprints bound per lookup statement.
constexpr std::size_t fingerprintChunkSize = 500;

// A failed stat counts as no folder, whatever the cause, so a path that cannot be reached reads
// the same as one that is gone. Links are followed: a link to a folder passes.
bool isExistingFolder(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

void requireFolder(const std::string& path) {
    if (!isExistingFolder(path)) throw RelocationProblem::notAFolder();
}

// The old place must not still hold sounds: then the user copied rather
// than moved, and the rows would leave sounds behind.
void requireOldPlaceWithoutSounds(const std::string& oldPath, const std::string& name) {
    // The answer has three states. No value means the scan could not decide, and that refuses the
    // move just as found audio does, so it is tested before the value is read.
    const auto hasAudio = FolderRelocation::containsSupportedAudio(oldPath);
    if (!hasAudio) throw RelocationProblem::unreadableFolder();
    if (*hasAudio) throw RelocationProblem::oldFolderStillHasSounds(name);
}

// Joined files recorded below the old folder are recorded below the new one;
// the schema's cascading reference carries the change to their parts.
void moveJoinedFiles(SQLiteDB& db, const std::string& from, const std::string& to) {
    const std::string oldFolder = FolderRelocation::folderForm(from);
    const std::string newFolder = FolderRelocation::folderForm(to);
    // With equal forms the update would only rewrite each path to itself.
    if (oldFolder == newFolder) return;
    // SQL's length and substr both count characters from 1, so the cut is right for names outside
    // ASCII too. With "/a/Old/" as the old folder (7 characters) and "/b/New/" as the new one,
    // "/a/Old/x.wav" is cut from character 8 and becomes "/b/New/x.wav". The half-open range takes
    // the folder's text literally, where LIKE would treat % and _ as wildcards.
    db.run("UPDATE joined_files SET path = ? || substr(path, length(?) + 1)\n"
           "WHERE path >= ? AND path < ?",
           {newFolder, oldFolder, oldFolder, FolderRelocation::prefixRangeEnd(oldFolder)});
}

// Without an identity the column becomes NULL, which missingAddedFolders reads as a root to judge
// by its path alone.
SQLValue volumeIDOf(const std::optional<VolumeIdentity>& identity) {
    return identity ? SQLValue(identity->volumeID) : SQLValue();
}

SQLValue relativePathOf(const std::optional<VolumeIdentity>& identity) {
    return identity ? SQLValue(identity->relativePath) : SQLValue();
}

// Every folder a new place must keep clear of: the connected drives too.
std::vector<RootRecord> addedThenTransient(LibraryRoots& roots) {
    auto all = roots.roots();
    const auto transient = roots.transientRoots();
    all.insert(all.end(), transient.begin(), transient.end());
    return all;
}

// The locator's functions may be unset, so identify is tested before it is called; the place then
// simply has no identity.
std::optional<VolumeIdentity> identityOf(const VolumeLocator& locator, const std::string& path) {
    return locator.identify ? locator.identify(path) : std::nullopt;
}

}  // namespace

std::int64_t LibraryRelocation::folderSampleCount(std::int64_t rootID, const std::string& prefix) {
    // The empty prefix needs its own query, since it stands for the whole root and not for a range
    // of relative paths.
    if (prefix.empty()) return db_.scalarInt("SELECT COUNT(*) FROM samples WHERE root_id = ?", {rootID}).value_or(0);
    const std::string folder = FolderRelocation::folderForm(prefix);
    return db_.scalarInt("SELECT COUNT(*) FROM samples WHERE root_id = ? AND rel_path >= ? AND rel_path < ?",
                          {rootID, folder, FolderRelocation::prefixRangeEnd(folder)})
        .value_or(0);
}

std::vector<StoredFingerprintMatch> LibraryRelocation::samplesByFingerprints(const std::vector<std::string>& fingerprints) {
    std::vector<StoredFingerprintMatch> found;
    for (std::size_t start = 0; start < fingerprints.size(); start += fingerprintChunkSize) {
        // The last chunk may be short: 1200 fingerprints are asked as 500, 500 and 200. An empty
        // list never enters the loop, so no statement with an empty IN list is built.
        const std::size_t count = std::min(fingerprintChunkSize, fingerprints.size() - start);
        std::vector<SQLValue> values(fingerprints.begin() + static_cast<std::ptrdiff_t>(start),
                                     fingerprints.begin() + static_cast<std::ptrdiff_t>(start + count));
        db_.forEach("SELECT id, root_id, rel_path, fingerprint FROM samples\nWHERE fingerprint IN (" +
                         sqlPlaceholders(count) + ")",
                     values, [&](Row& row) {
                         // The column numbers follow the SELECT list above. Samples sharing a
                         // fingerprint each give a match, in no promised order.
                         found.push_back(StoredFingerprintMatch{row.int_(0), row.int_(1), row.text(2), row.text(3)});
                     });
    }
    return found;
}

std::vector<MissingFolder> LibraryRelocation::missingAddedFolders(const VolumeLocator& locator) {
    std::vector<MissingFolder> missing;
    for (const auto& root : rootFolders_.roots()) {
        // A known drive that is not connected is away, not moved.
        if (root.volumeID && !(locator.mountPoint && locator.mountPoint(*root.volumeID))) continue;
        // This comes after the drive test because the path of an unplugged drive does not exist
        // either and would be listed as missing.
        if (isExistingFolder(root.path)) continue;
        missing.push_back(MissingFolder{root.id, RelocationPaths::lastComponent(root.path), root.path,
                                        folderSampleCount(root.id, "")});
    }
    // Roots arrive in id order and the sort is stable, so folders with equal names stay in id
    // order.
    std::stable_sort(missing.begin(), missing.end(), [](const MissingFolder& a, const MissingFolder& b) {
        return localizedStandardCompare(a.name, b.name) < 0;
    });
    return missing;
}

RelocationResult LibraryRelocation::relocateRoot(std::int64_t id, const std::string& to, std::int64_t matchedCount,
                                            const VolumeLocator& locator) {
    // The checks, the stored path and the result all use this one form of the picked path.
    const std::string newPath = FolderRelocation::pickedPath(to);
    const auto stored = rootFolders_.root(id);
    if (!stored) throw RelocationProblem::storedFolderMissing();
    if (stored->isTransient) throw RelocationProblem::alreadyInLibrary();
    requireFolder(newPath);

    // The root's own old place counts like any other root (so "/", which
    // holds it, is refused), and is then left out of the general test.
    const std::string oldPath = FolderRelocation::canonicalPath(stored->path);
    const std::string name = RelocationPaths::lastComponent(oldPath);
    if (auto problem = FolderRelocation::libraryFolderProblem(newPath, oldPath)) throw *problem;
    // Passing the id leaves this root out of the comparison; its own row would otherwise count as
    // a conflict.
    FolderRelocation::ensureNotLibraryFolder(newPath, addedThenTransient(rootFolders_), id);
    requireOldPlaceWithoutSounds(stored->path, name);

    const auto identity = identityOf(locator, newPath);
    const std::int64_t soundCount = folderSampleCount(id, "");
    db_.transaction([&] {
        // Sample rows need no change, as their paths are relative to the root. Both identity
        // columns are overwritten even when the new place has none: with the old drive's identity
        // left in, LibraryRoots::reconnectRoots would point the root back at that drive.
        db_.run("UPDATE roots SET path = ?, volume_id = ?, relative_path = ? WHERE id = ?",
                 {newPath, volumeIDOf(identity), relativePathOf(identity), id});
        moveJoinedFiles(db_, stored->path, newPath);
    });
    return RelocationResult{id, id, "", name, stored->path, newPath, soundCount, matchedCount};
}

RelocationResult LibraryRelocation::relocateFolder(std::int64_t rootID, const std::string& prefix, const std::string& to,
                                              std::int64_t matchedCount, const VolumeLocator& locator) {
    if (prefix.empty()) return relocateRoot(rootID, to, matchedCount, locator);
    const std::string folder = FolderRelocation::folderForm(prefix);
    const std::string newPath = FolderRelocation::pickedPath(to);
    const auto stored = rootFolders_.root(rootID);
    if (!stored) throw RelocationProblem::storedFolderMissing();
    if (stored->isTransient) throw RelocationProblem::alreadyInLibrary();
    requireFolder(newPath);
    // No root is left out here, not even the one the folder belongs to, because the new place
    // becomes a root of its own beside it.
    FolderRelocation::ensureNotLibraryFolder(newPath, addedThenTransient(rootFolders_), std::nullopt);

    const std::string name = RelocationPaths::lastComponent(folder);
    const std::string oldPath = FolderRelocation::folderPath(stored->path, folder);
    // A prefix without samples is refused before the transaction, which would otherwise add a root
    // with nothing in it.
    if (folderSampleCount(rootID, folder) < 1) throw RelocationProblem::storedFolderMissing();
    requireOldPlaceWithoutSounds(oldPath, name);

    const auto identity = identityOf(locator, newPath);
    struct Moved {
        std::int64_t newRootID;
        std::int64_t rows;
    };
    // The new root, the moved samples and the joined files change together, so a failure part way
    // leaves no empty root and no half-moved folder.
    const Moved moved = db_.transaction([&] {
        db_.run("INSERT INTO roots(path, transient, volume_id, relative_path) VALUES(?, 0, ?, ?)",
                 {newPath, volumeIDOf(identity), relativePathOf(identity)});
        // Read straight after the insert, before another insert could replace the value.
        const std::int64_t newRootID = db_.lastInsertRowID();
        // Samples keep their ids, so whatever is stored by sample_id stays attached. With "Drums/"
        // as the folder (6 characters), "Drums/Kick.wav" is cut from character 7 and becomes
        // "Kick.wav" under the new root.
        db_.run("UPDATE samples SET root_id = ?, rel_path = substr(rel_path, length(?) + 1)\n"
                 "WHERE root_id = ? AND rel_path >= ? AND rel_path < ?",
                 {newRootID, folder, rootID, folder, FolderRelocation::prefixRangeEnd(folder)});
        // Must be read before moveJoinedFiles, whose own update would replace the count.
        const std::int64_t rows = db_.changes();
        moveJoinedFiles(db_, oldPath, newPath);
        return Moved{newRootID, rows};
    });
    // The old root keeps its row and the samples outside the folder, so the result carries both
    // root ids.
    return RelocationResult{rootID, moved.newRootID, folder, name, oldPath, newPath, moved.rows, matchedCount};
}

}  // namespace velk
