// Random file operations between syncs, on a real folder, with the facts a
// sync must keep whatever happened: one live row per file, missing rows for
// gone files, ids that follow a file only where a rename can be recognised,
// counts that match the rows, and a rescan that changes nothing.

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <map>
#include <random>
#include <set>
#include <sstream>

#include "StoreTestSupport.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibrarySync.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/SampleNames.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace velk {
namespace {

namespace fs = std::filesystem;

// Every fact of a row that a sync reads or writes.
struct RowFacts {
    std::int64_t id = 0;
    std::string relPath;
    std::string name;
    std::string ext;
    std::int64_t size = 0;
    double mtime = 0;
    std::optional<std::string> fingerprint;
    std::optional<std::int64_t> fileID;
    std::string status;
    std::optional<std::string> error;
    bool embedded = false;
    bool operator==(const RowFacts&) const = default;
};

std::ostream& operator<<(std::ostream& out, const RowFacts& row) {
    out << "#" << row.id << " " << row.relPath << " size " << row.size << " mtime " << std::fixed << row.mtime
        << " file " << (row.fileID ? std::to_string(*row.fileID) : "-") << " fp "
        << (row.fingerprint ? row.fingerprint->substr(0, 8) : "-") << " " << row.status
        << (row.error ? " error" : "") << (row.embedded ? " embedded" : "");
    return out;
}

bool sameFacts(const RowFacts& row, const ScannedFile& file) {
    return row.size == file.size && std::fabs(row.mtime - file.mtime) < 0.001;
}

// The status a row comes back with after it was missing.
std::string restored(const RowFacts& row) { return row.embedded ? "ok" : row.error ? "failed" : "pending"; }

class FolderSyncScenario : public test::StoreFixture {
protected:
    void run(std::uint64_t seed, int rounds) {
        random.seed(seed);
        for (int round = 0; round < rounds && !HasFailure(); ++round) {
            log.clear();
            const int operations = 1 + static_cast<int>(pick(4));
            for (int i = 0; i < operations; ++i) operate();
            SCOPED_TRACE("seed " + std::to_string(seed) + " round " + std::to_string(round) + ":" + log);
            syncAndCheck();
            if (!HasFailure()) perturbStatuses();
        }
    }

private:
    // ---- The folder, with a clock of our own: every write gets a fresh time,
    // so two unrelated files never share a size and time by accident.

    std::size_t pick(std::size_t n) { return std::uniform_int_distribution<std::size_t>(0, n - 1)(random); }
    bool chance(double p) { return std::bernoulli_distribution(p)(random); }
    // Microseconds since 1970.
    std::int64_t tick() { return clockMicros += 1'000'000 + static_cast<std::int64_t>(pick(1000)) * 1000; }

    void stamp(const std::string& rel, std::int64_t micros) {
        timespec times[2]{};
        times[0].tv_nsec = UTIME_OMIT;
        times[1].tv_sec = static_cast<time_t>(micros / 1'000'000);
        times[1].tv_nsec = static_cast<long>(micros % 1'000'000) * 1000;
        ASSERT_EQ(::utimensat(AT_FDCWD, (rootPath / rel).c_str(), times, 0), 0) << rel;
    }
    std::int64_t stampOf(const std::string& rel) {
        struct stat info {};
        ::stat((rootPath / rel).c_str(), &info);
        return static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000 + info.st_mtim.tv_nsec / 1000;
    }

    std::string freshBytes(std::size_t size) {
        std::string bytes(size, 'a');
        for (auto& byte : bytes) byte = static_cast<char>('a' + pick(26));
        return bytes;
    }
    // Now and then the bytes of an earlier file, so that content pairing
    // meets duplicates.
    std::string someBytes() {
        if (!written.empty() && chance(0.3)) return written[pick(written.size())];
        return freshBytes(1 + pick(24));
    }

    std::vector<std::string> present() const {
        std::vector<std::string> out;
        for (const auto& [path, line] : lineage) out.push_back(path);
        return out;
    }
    std::optional<std::string> anyPresent() {
        auto paths = present();
        if (paths.empty()) return std::nullopt;
        return paths[pick(paths.size())];
    }
    std::optional<std::string> anyFree() {
        static const char* const folders[] = {"", "Sub/", "Sub/Deep/", "Other/"};
        static const char* const names[] = {"a.wav", "b.wav", "c.wav", "d.wav", "e.wav", "f.wav"};
        std::vector<std::string> free;
        for (const char* folder : folders) {
            for (const char* name : names) {
                std::string path = std::string(folder) + name;
                if (!lineage.contains(path)) free.push_back(std::move(path));
            }
        }
        if (free.empty()) return std::nullopt;
        return free[pick(free.size())];
    }

    void note(const std::string& text) { log += " " + text + ";"; }

    void create(const std::string& rel, const std::string& bytes) {
        test::writeFile(rootPath / rel, bytes);
        stamp(rel, tick());
        written.push_back(bytes);
        lineage[rel] = nextLineage++;
    }
    // In place: the file keeps its number and its lineage.
    void rewrite(const std::string& rel, const std::string& bytes) {
        test::writeFile(rootPath / rel, bytes);
        stamp(rel, tick());
        written.push_back(bytes);
    }
    void move(const std::string& from, const std::string& to) {
        fs::create_directories((rootPath / to).parent_path());
        fs::rename(rootPath / from, rootPath / to);
        lineage[to] = lineage.at(from);
        lineage.erase(from);
    }
    void remove(const std::string& rel) {
        fs::remove(rootPath / rel);
        lineage.erase(rel);
    }

    void operate() {
        const auto a = anyPresent();
        const auto b = anyPresent();
        const auto free = anyFree();
        // A handful of files and a few free names: enough for names to collide.
        const bool grow = lineage.size() < 6 && chance(0.4);
        const bool shrink = lineage.size() > 10 && chance(0.4);
        switch (grow ? 0 : shrink ? 6 : pick(14)) {
        case 0:
            if (!free) return;
            note("create " + *free);
            create(*free, someBytes());
            return;
        case 1: {
            if (!a) return;
            note("rewrite same size " + *a);
            rewrite(*a, freshBytes(fs::file_size(rootPath / *a)));
            return;
        }
        case 2: {
            if (!a) return;
            note("rewrite other size " + *a);
            rewrite(*a, freshBytes(fs::file_size(rootPath / *a) + 1 + pick(8)));
            return;
        }
        case 3:
            if (!a) return;
            note("touch " + *a);
            stamp(*a, tick());
            return;
        case 4:
            if (!a || !free) return;
            note("rename " + *a + " -> " + *free);
            move(*a, *free);
            return;
        case 5:
            if (!a || !b || *a == *b) return;
            note("swap " + *a + " <-> " + *b);
            move(*a, "swap.tmp");
            move(*b, *a);
            move("swap.tmp", *b);
            return;
        case 6:
            if (!a) return;
            note("delete " + *a);
            remove(*a);
            return;
        case 7:
            if (!a) return;
            note("delete and create " + *a);
            remove(*a);
            create(*a, someBytes());
            return;
        case 8:
            if (!a || !free) return;
            note("rename " + *a + " -> " + *free + " and create " + *a);
            move(*a, *free);
            create(*a, someBytes());
            return;
        case 9: {
            if (!a || !free) return;
            const bool keepTime = chance(0.5);
            note(std::string(keepTime ? "copy keeping time " : "copy ") + *a + " -> " + *free);
            const auto time = stampOf(*a);
            create(*free, test::readFile(rootPath / *a));
            if (keepTime) stamp(*free, time);
            return;
        }
        case 11: {
            // Within the tolerance: the same file as far as a sync can tell.
            if (!a) return;
            note("nudge time of " + *a);
            stamp(*a, stampOf(*a) + 400);
            return;
        }
        case 12: {
            // New bytes under the old size and time: invisible to a sync.
            if (!a) return;
            note("rewrite keeping size and time " + *a);
            const auto time = stampOf(*a);
            rewrite(*a, freshBytes(fs::file_size(rootPath / *a)));
            stamp(*a, time);
            return;
        }
        case 10:
            if (!a || !b || *a == *b) return;
            note("rename " + *a + " over " + *b);
            move(*a, *b);
            return;
        default:
            if (!a) return;
            note("save over " + *a + " through a new file");
            create("save.tmp", someBytes());
            lineage.erase(*a);
            move("save.tmp", *a);
            return;
        }
    }

    // ---- The library

    std::map<std::int64_t, RowFacts> snapshot() {
        std::map<std::int64_t, RowFacts> out;
        db().forEach(
            "SELECT id, rel_path, name, ext, size, mtime, fingerprint, file_id, status, error, embedding IS NOT NULL "
            "FROM samples WHERE root_id = ?",
            {rootID}, [&](Row& row) {
                RowFacts facts{row.int_(0), row.text(1), row.text(2), row.text(3), row.int_(4), row.double_(5),
                               std::nullopt, std::nullopt, row.text(8), std::nullopt, row.int_(10) != 0};
                if (!row.isNull(6)) facts.fingerprint = row.text(6);
                if (!row.isNull(7)) facts.fileID = row.int_(7);
                if (!row.isNull(9)) facts.error = row.text(9);
                out.emplace(facts.id, facts);
            });
        return out;
    }
    // Every column of every sample, to show that a rescan wrote nothing.
    std::string samplesText() {
        std::string out;
        db().forEach("SELECT * FROM samples ORDER BY id", [&](Row& row) {
            for (int i = 0, n = sqlite3_column_count(row.stmt); i < n; ++i)
                out += (row.isNull(i) ? std::string("NULL") : row.text(i)) + "|";
            out += "\n";
        });
        return out;
    }
    static std::string describe(const std::map<std::int64_t, RowFacts>& rows) {
        std::ostringstream out;
        for (const auto& [id, row] : rows) out << "\n  " << row;
        return out.str();
    }

    SyncResult syncWith(const std::vector<ScannedFile>& scanned, bool trusted, bool fingerprintAll) {
        const VolumeLocator& with = trusted ? locator : noVolume;
        if (!fingerprintAll) return store->folderSync().sync(rootID, scanned, {}, with);
        return store->folderSync().sync(rootID, scanned, {}, with,
                           [&](const std::string& rel) { return FileFingerprint::compute((rootPath / rel).native()); });
    }

    void syncAndCheck() {
        const bool trusted = chance(0.6);
        const bool fingerprintAll = chance(0.5);
        const bool shuffled = chance(0.5);
        const bool someWithoutNumbers = chance(0.15);
        SCOPED_TRACE(std::string(trusted ? "identified volume" : "no volume identity") +
                     (fingerprintAll ? ", every new file fingerprinted" : ", fingerprints deferred") +
                     (shuffled ? ", shuffled" : "") + (someWithoutNumbers ? ", some files without numbers" : ""));
        const auto before = snapshot();
        auto scanned = test::scanFolder(rootPath);
        // The scanner's order is its own, and a file below a mount point has no number.
        if (shuffled) std::shuffle(scanned.begin(), scanned.end(), random);
        if (someWithoutNumbers) {
            for (auto& file : scanned) {
                if (chance(0.5)) file.fileID.reset();
            }
        }
        std::map<std::string, const ScannedFile*> files;
        std::map<std::string, std::optional<std::string>> contentPrint;
        for (const auto& file : scanned) {
            files.emplace(file.relPath, &file);
            contentPrint.emplace(file.relPath, FileFingerprint::compute((rootPath / file.relPath).native()));
        }
        ASSERT_EQ(files.size(), lineage.size());
        std::map<std::string, const RowFacts*> beforeAt;
        for (const auto& [id, row] : before) beforeAt.emplace(row.relPath, &row);

        const SyncResult result = syncWith(scanned, trusted, fingerprintAll);
        const auto after = snapshot();
        SCOPED_TRACE("before:" + describe(before) + "\nafter:" + describe(after));

        SyncResult expected;
        std::map<std::string, const RowFacts*> afterAt;
        for (const auto& [id, row] : after) {
            ASSERT_TRUE(afterAt.emplace(row.relPath, &row).second) << "two rows at " << row.relPath;
        }
        for (const auto& [id, row] : before) ASSERT_TRUE(after.contains(id)) << "row " << id << " was deleted";

        for (const auto& [id, row] : after) {
            const auto file = files.find(row.relPath);
            const auto old = before.find(id);
            if (file == files.end()) {
                // Gone: the row stays as it was, marked missing.
                ASSERT_NE(old, before.end()) << "row " << id << " inserted for a path without a file";
                RowFacts want = old->second;
                want.status = "missing";
                EXPECT_EQ(row, want) << "row of a gone file";
                ++expected.missing;
                continue;
            }
            const ScannedFile& scan = *file->second;
            RowFacts want = row;
            want.relPath = scan.relPath;
            want.name = SampleNames::baseName(scan.relPath);
            want.ext = SampleNames::ext(scan.relPath);
            want.fileID = scan.fileID;
            if (old == before.end()) {
                // New: a fresh id, pending, fingerprinted with the file's own content or not at all.
                EXPECT_FALSE(seenIDs.contains(id)) << "id " << id << " given out again";
                want.size = scan.size;
                want.mtime = scan.mtime;
                want.status = "pending";
                want.error.reset();
                want.embedded = false;
                if (fingerprintAll || row.fingerprint) want.fingerprint = contentPrint.at(scan.relPath);
                EXPECT_EQ(row, want) << "new row";
                ++expected.added;
                continue;
            }
            const RowFacts& was = old->second;
            want.fingerprint = was.fingerprint;
            want.error = was.error;
            want.embedded = was.embedded;
            if (was.relPath == scan.relPath && !sameFacts(was, scan)) {
                // Same path, other size or time: to be indexed again.
                want.size = scan.size;
                want.mtime = scan.mtime;
                want.status = "pending";
                want.error.reset();
                EXPECT_EQ(row, want) << "changed row";
                ++expected.changed;
                continue;
            }
            want.status = was.status == "missing" ? restored(was) : was.status;
            if (was.relPath == scan.relPath) {
                want.size = was.size;
                want.mtime = was.mtime;
                EXPECT_EQ(row, want) << "unchanged row";
                ++expected.unchanged;
                continue;
            }
            // Moved: only to a file that can be recognised as the row's own,
            // by its number (same volume, same size and time) or by its
            // content. Anything else hands one file's tags and cues to another.
            const bool byNumber = trusted && was.status != "missing" && was.fileID && was.fileID == scan.fileID &&
                                  sameFacts(was, scan);
            const bool byContent = was.fingerprint && was.fingerprint == contentPrint.at(scan.relPath);
            EXPECT_TRUE(byNumber || byContent)
                << "row " << id << " moved from " << was.relPath << " to " << scan.relPath
                << (rowLineage[id] == lineage.at(scan.relPath) ? " (its own file, unrecognisable)"
                                                                 : " (another file)");
            want.size = scan.size;
            want.mtime = scan.mtime;
            EXPECT_EQ(row, want) << "moved row";
            ++expected.moved;
        }
        for (const auto& [path, file] : files) {
            const auto row = afterAt.find(path);
            ASSERT_NE(row, afterAt.end()) << "no row for " << path;
            EXPECT_NE(row->second->status, "missing") << path;
        }
        EXPECT_EQ(result, expected) << "counts do not match the rows";

        // A renamed file on the root's own volume, unchanged, at a path that
        // had no row, keeps its row: nothing else can claim that number. (Its
        // old path must be free or hold a file with a number of its own; a
        // file there without one is compared by path and keeps the row.)
        if (trusted) {
            for (const auto& [path, file] : files) {
                if (beforeAt.contains(path)) continue;
                for (const auto& [id, was] : before) {
                    if (was.status == "missing" || was.relPath == path || !was.fileID || was.fileID != file->fileID ||
                        !sameFacts(was, *file))
                        continue;
                    if (auto there = files.find(was.relPath); there != files.end() && !there->second->fileID) continue;
                    EXPECT_EQ(after.at(id).relPath, path) << "renamed file lost its row " << id;
                }
            }
        }

        for (const auto& [id, row] : after) {
            seenIDs.insert(id);
            if (auto line = lineage.find(row.relPath); line != lineage.end()) rowLineage[id] = line->second;
        }

        // Nothing changed since: nothing to write.
        const auto text = samplesText();
        const SyncResult again = syncWith(scanned, trusted, chance(0.5));
        EXPECT_EQ(again, (SyncResult{.missing = expected.missing, .unchanged = static_cast<int>(scanned.size())}))
            << "rescan";
        EXPECT_EQ(samplesText(), text) << "rescan";
    }

    // What indexing does between scans: some rows get an embedding and a
    // fingerprint, some fail, some are only fingerprinted.
    void perturbStatuses() {
        for (const auto& [id, row] : snapshot()) {
            if (row.status == "missing") continue;
            const auto print = FileFingerprint::compute((rootPath / row.relPath).native());
            switch (pick(6)) {
            case 0:
                db().run("UPDATE samples SET status = 'ok', error = NULL, model_version = 'm1', embedding = ?, "
                         "fingerprint = ? WHERE id = ?",
                         {SQLValue::Blob{0, 60, 0, 60}, print, id});
                break;
            case 1:
                db().run("UPDATE samples SET status = 'failed', error = 'unreadable', fingerprint = ? WHERE id = ?",
                         {print, id});
                break;
            case 2:
                db().run("UPDATE samples SET fingerprint = ? WHERE id = ?", {print, id});
                break;
            default:
                break;
            }
        }
    }

    std::mt19937_64 random;
    std::int64_t clockMicros = 1'700'000'000'000'000;
    std::int64_t nextLineage = 1;
    std::map<std::string, std::int64_t> lineage;      // present file -> the file it descends from
    std::map<std::int64_t, std::int64_t> rowLineage;  // row id -> lineage of its file at the last sync
    std::set<std::int64_t> seenIDs;
    std::vector<std::string> written;
    std::string log;
};

class FolderSyncRandomScenario : public FolderSyncScenario, public ::testing::WithParamInterface<std::uint64_t> {};

TEST_P(FolderSyncRandomScenario, EverySyncKeepsRowsAndFilesInStep) { run(GetParam(), 60); }

INSTANTIATE_TEST_SUITE_P(Seeds, FolderSyncRandomScenario, ::testing::Values(1u, 2u, 3u, 4u, 5u, 6u));

}  // namespace
}  // namespace velk
