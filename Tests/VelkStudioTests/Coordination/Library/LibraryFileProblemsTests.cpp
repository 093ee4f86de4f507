// The sentence of each library file the program cannot open, on real files,
// links, mounts and a lock held by another process; and a full disk while a
// folder is added.

#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <functional>
#include <iostream>
#include <random>
#include <string>
#include <vector>

#include "../IndexingDoubles.hpp"
#include "../ModelLibrary.hpp"
#include "TestSupport/ReadOnlyFolder.hpp"
#include "TestSupport/SmallVolume.hpp"
#include "TestSupport/SoundFiles.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/Areas/Samples/LibrarySamples.hpp"
#include "VelkCore/Storage/Store/LibraryBackup.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Indexing/StoreIndexingWork.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryOpeningCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {
namespace {

using test::ModelLibrary;
using test::pumpUntil;

// The sentence a failed opening of the data folder's library shows.
std::string failedOpeningSentence(ModelLibrary& library) {
    // Kept in the library object and not in a local, so that callers can reset the model before
    // they compare the file.
    library.model = library.make();
    auto& model = *library.model;
    area<LibraryOpeningCoordinator>(model).bootstrap();
    // The failure arrives through the queue, so the queue is pumped until the phase says failed or
    // the wait gives up.
    const bool failed =
        pumpUntil(library.queue, [&] { return area<LibraryDataCoordinator>(model).libraryPhase().isFailed(); });
    // EXPECT and not ASSERT: a fatal assertion returns without a value, which a function returning
    // a string cannot do.
    EXPECT_TRUE(failed) << "the library opened";
    return area<MessagesCoordinator>(model).errorMessage().value_or("");
}

// A library of this version with one sample, closed.
void makeLibrary(const std::filesystem::path& file) {
    // The store makes the file when there is none and closes it at the end of this function, so a
    // later opening does not meet this connection.
    LibraryStore store(file);
    store.setMeta("cluster_k", "8");
}

// A folder, a dangling link and a missing file all give "(none)", so the comparison before and
// after an opening works for those cases as well. With the error code passed in, the check does
// not throw.
std::string contents(const std::filesystem::path& file) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(file, error)) return "(none)";
    return test::readFile(file);
}

// Another process holding the library locked: sqlite3 in exclusive mode,
// until the test ends.
struct LockHolder {
    // Both stay at -1 when the pipes cannot be made, and the destructor then has nothing to close
    // or kill.
    pid_t pid = -1;
    int toChild = -1;
    explicit LockHolder(const std::filesystem::path& file) {
        // One pipe carries the script to the child's standard input, the other brings its output
        // back.
        int in[2], out[2];
        if (::pipe(in) != 0 || ::pipe(out) != 0) return;
        pid = ::fork();
        // In the child the pipes take the place of standard input and output before sqlite3
        // replaces the process. If that fails, _exit ends the child without running the test
        // program's exit handlers a second time.
        if (pid == 0) {
            ::dup2(in[0], 0);
            ::dup2(out[1], 1);
            ::close(in[1]);
            ::close(out[0]);
            ::execlp("sqlite3", "sqlite3", file.c_str(), nullptr);
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // Stays open as long as the holder lives: sqlite3 quits at the end of its input, and the
        // lock would go with it.
        toChild = in[1];
        // BEGIN EXCLUSIVE takes the lock, and the UPDATE writes each value back as it was. The
        // SELECT comes last, so its answer follows the other statements. There is no COMMIT, so
        // the transaction stays open.
        const std::string script =
            "PRAGMA locking_mode = EXCLUSIVE;\nBEGIN EXCLUSIVE;\nUPDATE meta SET value = value;\nSELECT 'held';\n";
        (void)!::write(toChild, script.data(), script.size());
        // Waits for the child's answer: the lock is held from then on.
        std::string answer;
        // One byte at a time, so the loop stops right at the word. It also ends when the output
        // closes, as it does if sqlite3 cannot be started.
        char byte = 0;
        while (answer.find("held") == std::string::npos && ::read(out[0], &byte, 1) == 1) answer += byte;
        ::close(out[0]);
    }
    // Killed in the middle of its transaction, the child commits nothing. waitpid returns once it
    // has ended, so the lock is gone when the destructor is done.
    ~LockHolder() {
        if (toChild >= 0) ::close(toChild);
        if (pid > 0) {
            ::kill(pid, SIGKILL);
            ::waitpid(pid, nullptr, 0);
        }
    }
};

// Each case puts something else where the library file belongs, tries to open it and looks for the
// cause and the advice in the sentence. The file's content must be the same afterwards.
TEST(LibraryFileProblems, EachFailureToOpenNamesItsCauseAndWhatToDo) {
    struct Case {
        const char* name;
        std::function<bool(ModelLibrary&)> make;  // false: the machine cannot make this case
        // Parts of the sentence only, since paths and process numbers differ from run to run.
        std::vector<std::string> words;
    };
    const std::vector<Case> cases = {
        {"cut short",
         [](ModelLibrary& library) {
             makeLibrary(library.file());
             // The first 5000 bytes keep SQLite's header of 100 bytes, so the file still looks
             // like a database, but pages it counts on are gone.
             std::filesystem::resize_file(library.file(), 5000);
             return true;
         },
         {"is damaged", "no backup was found in", "Backups", "File > Restore Library"}},
        {"random bytes",
         [](ModelLibrary& library) {
             // A fixed seed, so each run tries the same bytes.
             std::mt19937 random(7);
             std::string bytes(8192, '\0');
             for (char& byte : bytes) byte = static_cast<char>(random() & 0xff);
             test::writeFile(library.file(), bytes);
             return true;
         },
         {"is not a library database", "did not open it and wrote nothing to it", "Move it out of"}},
        {"a text file",
         [](ModelLibrary& library) {
             // 200 lines of 16 bytes make 3200 bytes of plain text, which gets a sentence of its
             // own and not the one for random bytes.
             std::string text;
             for (int i = 0; i < 200; ++i) text += "a line of notes\n";
             test::writeFile(library.file(), text);
             return true;
         },
         {"is a text file, not a library database"}},
        {"a folder",
         [](ModelLibrary& library) {
             std::filesystem::create_directory(library.file());
             return true;
         },
         {"A folder stands where the library file", "Move or rename that folder"}},
        {"a dangling link",
         [](ModelLibrary& library) {
             // The folder "Gone" is never made, so the link leads nowhere.
             std::filesystem::create_symlink(library.data / "Gone" / "library.sqlite", library.file());
             return true;
         },
         {"is a link to", "which does not exist", "Connect the disk it points to"}},
        {"in use by another process",
         [](ModelLibrary& library) {
             // Only the file is made here. The loop below takes the lock, after it has read the
             // content.
             makeLibrary(library.file());
             return true;
         },
         {"The library is in use by sqlite3 (process", "Quit that program"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ModelLibrary library;
        ASSERT_TRUE(c.make(library));
        const std::string before = contents(library.file());
        // Optional because one case alone needs the other process. It has to hold the lock before
        // the opening begins.
        std::optional<LockHolder> holder;
        if (std::string(c.name) == "in use by another process") holder.emplace(library.file());
        const std::string sentence = failedOpeningSentence(library);
        for (const std::string& words : c.words) EXPECT_NE(sentence.find(words), std::string::npos) << sentence;
        // This general advice must not appear, as each of these causes has advice of its own.
        EXPECT_EQ(sentence.find("quit and open Tessmere again, and copy the diagnostics"), std::string::npos);
        // The model closes first and the lock goes next, so the comparison also covers whatever
        // closing the model does to the file.
        library.model.reset();
        holder.reset();
        EXPECT_EQ(contents(library.file()), before);
    }
}

// TESSMERE_DATA_DIR where no data folder can be: the sentence names the
// path at fault and the cause, and says what to change, not only to open the
// program again.
TEST(LibraryFileProblems, ADataFolderThatCannotBeMadeNamesThePathAndTheCause) {
    test::TempDir dir;
    test::writeFile(dir / "file", "notes");
    const std::filesystem::path readOnly = dir / "read-only";
    struct Case {
        const char* name;
        std::filesystem::path folder;
        std::string cause;
    };
    // In the second case the sentence names the file that stands in the way, not the folder below
    // it that was asked for.
    const std::vector<Case> cases = {
        {"a file", dir / "file", "cannot be used: \"" + (dir / "file").string() + "\" is a file, not a folder."},
        {"under a file", dir / "file" / "data",
         "cannot be used: \"" + (dir / "file").string() + "\" is a file, not a folder."},
        {"on a read-only disk", readOnly / "data", "cannot be used: it cannot be made on a read-only disk."},
    };
    // Declared after dir, so it is destroyed before the folder it lies in.
    test::ReadOnlyFolder mount(readOnly);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Only the case below the mount depends on it; the other two run on machines that may not
        // mount.
        if (c.folder.parent_path() == readOnly && !mount.mounted()) {
            std::cout << "skipped " << c.name << ": " << test::ReadOnlyFolder::cannotMount << "\n";
            continue;
        }
        test::ScopedEnv env("TESSMERE_DATA_DIR", c.folder.c_str());
        ModelLibrary library;
        // With no folder set here, the one in the environment variable counts.
        library.dataFolder.clear();
        const std::string sentence = failedOpeningSentence(library);
        // Compared as a whole, because every part of this sentence is known beforehand.
        EXPECT_EQ(sentence, "The data folder \"" + c.folder.string() + "\" (TESSMERE_DATA_DIR) " + c.cause +
                                " No library was opened. Set TESSMERE_DATA_DIR to a folder you can write to, and "
                                "open Tessmere again.");
        library.model.reset();
    }
    // The file that stood in the way was not replaced by a folder or written to.
    EXPECT_EQ(test::readFile(dir / "file"), "notes");
}

// A damaged page past the first: the opening itself writes nothing and
// leaves the check of every page to a thread of its own, whose finding
// stops every write and offers the newest backup.
TEST(LibraryFileProblems, ADamagedPageOffersTheNewestBackupAndTheFileStaysAsItWas) {
    ModelLibrary library;
    {
        // The backup is made while the file is still whole, and the store closes at the end of the
        // block, so the damage goes into a file this test no longer has open.
        LibraryStore store(library.file());
        store.setMeta("cluster_k", "8");
        LibraryBackup::create(store, library.data.path(),
                              library.data / "Backups" / "Tessmere Library 2026-12-30 18.00", "0.1.0", 1'798'653'600);
    }
    // Eight bytes at offset 8192, well past the header at the start of the file, so the first look
    // at the file does not meet them.
    const int fd = ::open(library.file().c_str(), O_WRONLY);
    const std::string damage(8, '\xff');
    ASSERT_EQ(::pwrite(fd, damage.data(), damage.size(), 8192), 8);
    ::close(fd);
    // Read after the damage: the file has to stay as damaged as it is now, without any attempt at
    // repair.
    const std::string before = contents(library.file());
    library.model = library.make();
    auto& model = *library.model;
    area<LibraryOpeningCoordinator>(model).bootstrap();
    auto sentence = [&] { return area<MessagesCoordinator>(model).errorMessage().value_or(""); };
    // Waits for the sentence and not for a failed phase, since the finding comes from the check
    // that runs after the opening.
    ASSERT_TRUE(pumpUntil(library.queue, [&] { return sentence().find("is damaged") != std::string::npos; }))
        << sentence();
    for (const std::string words :
         {"is damaged", "the newest backup is “Tessmere Library 2026-12-30 18.00” from ", "File > Restore Library"})
        EXPECT_NE(sentence().find(words), std::string::npos) << sentence();
    library.model.reset();
    EXPECT_EQ(contents(library.file()), before);
}

// Both halves mount a small volume on the data folder, so the errors come from a real file system.
TEST(LibraryFileProblems, AReadOnlyOrFullDiskNamesTheFolder) {
    {
        SCOPED_TRACE("read-only mount");
        ModelLibrary library;
        test::SmallVolume volume(library.data.path(), 8 << 20);
        // GTEST_SKIP leaves the whole test, not just this block. The second half is reached only
        // where mounting worked, so it may assert it.
        if (!volume.mounted()) GTEST_SKIP() << "this test mounts small volumes (root or CAP_SYS_ADMIN)";
        makeLibrary(library.file());
        // The library is made first, while the volume can still be written.
        ASSERT_TRUE(volume.makeReadOnly());
        const std::string before = contents(library.file());
        const std::string sentence = failedOpeningSentence(library);
        EXPECT_NE(sentence.find("the folder “" + library.data.path().string() + "” or its file is read-only"),
                  std::string::npos)
            << sentence;
        library.model.reset();
        EXPECT_EQ(contents(library.file()), before);
    }
    {
        SCOPED_TRACE("full disk");
        ModelLibrary library;
        test::SmallVolume volume(library.data.path(), 256 << 10);
        ASSERT_TRUE(volume.mounted());
        // Filled up to the last block: a new library cannot be made there.
        const int fd = ::open((library.data / "filler").c_str(), O_WRONLY | O_CREAT, 0644);
        const std::string block(4096, 'x');
        // A write cut short still counts as progress; the loop ends when not a single byte goes in
        // any more.
        while (::write(fd, block.data(), block.size()) > 0) {
        }
        ::close(fd);
        const std::string sentence = failedOpeningSentence(library);
        EXPECT_NE(sentence.find("The disk that holds the library is full"), std::string::npos) << sentence;
        EXPECT_NE(sentence.find("free in “" + library.data.path().string() + "”"), std::string::npos) << sentence;
    }
}

// Indexes a folder through the driver with almost no room left for the library, and looks for the
// full disk among the errors the host was given.
TEST(LibraryFileProblems, AFullDiskWhileAFolderIsAddedIsSaidAndNamed) {
    test::TempDir dir;
    test::ScopedEnv noModels("TESSMERE_MODELS_DIR", (dir / "Models").c_str());
    const auto sounds = dir / "Sounds";
    std::filesystem::create_directories(sounds);
    // Each file holds 800 samples of 16 bits, 1600 bytes of sound, at a frequency of its own. The
    // folder lies outside the small volume and takes none of its room.
    for (int i = 0; i < 200; ++i) {
        std::vector<float> tone(800);
        for (std::size_t n = 0; n < tone.size(); ++n) tone[n] = static_cast<float>(0.5 * std::sin(0.01 * (i + 1) * n));
        ASSERT_TRUE(test::writeSoundFile(sounds / ("tone" + std::to_string(i) + ".wav"), test::SoundFormat::wav16,
                                         48000, 1, tone));
    }
    const auto data = dir / "Data";
    test::SmallVolume volume(data, 4 << 20);
    if (!volume.mounted()) GTEST_SKIP() << "this test mounts small volumes (root or CAP_SYS_ADMIN)";
    // The library and its folder record are written while there is room. The disk is filled
    // afterwards, so it is the indexing that runs out.
    LibraryStore store(data / "library.sqlite");
    const RootRecord root =
        store.rootFolders().addRoot(std::filesystem::canonical(sounds).native(), false, VolumeLocator::live());
    // All but 40 KB of the disk taken.
    struct statvfs disk {};
    ASSERT_EQ(::statvfs(data.c_str(), &disk), 0);
    // Blocks open to ordinary users times the block size gives bytes. The filler takes all of them
    // but 40 << 10, which is 40,960.
    const auto free = static_cast<std::int64_t>(disk.f_bavail) * static_cast<std::int64_t>(disk.f_frsize);
    test::writeFile(data / "filler", std::string(static_cast<std::size_t>(free - (40 << 10)), 'x'));

    test::DriverFixture f;
    f.host.added = {root};
    LibraryAnalyzer analyzer(store, 42);
    // The real work, on the store of the full volume, so the pass makes real writes there.
    f.driver->setWork(std::make_shared<StoreIndexingWork>(store, analyzer));
    f.driver->startIndexing(IndexingSchedule::Scan::roots({root.id}));
    // The pass has to come to its end although writes fail, and not wait for room.
    ASSERT_TRUE(f.pumpUntilIdle());

    // All errors printed into one string, so the words are found whichever error carries them.
    const std::string said = ::testing::PrintToString(f.host.errors);
    EXPECT_NE(said.find("The disk that holds the library is full"), std::string::npos) << said;
    EXPECT_NE(said.find("free in “" + data.string() + "”"), std::string::npos) << said;
}

}  // namespace
}  // namespace velk
