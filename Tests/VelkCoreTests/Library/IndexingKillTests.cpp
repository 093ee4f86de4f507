// An indexing run killed while its model is slow keeps the work it finished:
// the run is a child process, its model stops answering after some files,
// and the test kills it once that work is on disk (or a deadline passes).

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <thread>

#include "TestSupport/RiffBuilder.hpp"
#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/Embedding.hpp"
#include "VelkCore/Features/Library/Indexing/IndexingPipeline.hpp"
#include "VelkCore/Features/Library/Indexing/IndexingStreamingSaver.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Schema/Schema.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/VolumeIdentity.hpp"

namespace velk::test {
namespace {

// Answers `answered` files, tells the parent through `signalFD`, then never
// answers again (a model stuck on a long file).
class StallingEmbedder final : public EmbeddingProvider {
public:
    StallingEmbedder(int answered, int signalFD) : answered_(answered), signalFD_(signalFD) {}
    std::string version() const override { return "stalling-v1"; }
    std::int64_t dimension() const override { return 4; }
    std::vector<float> embed(const MelSpectrogram&) const override {
        const int call = ++calls_;
        if (call < answered_) return {1, 0, 0, 0};
        if (call == answered_) (void)!::write(signalFD_, "s", 1);
        for (;;) ::pause();
    }

private:
    int answered_;
    int signalFD_;
    mutable std::atomic<int> calls_{0};
};

std::string shortTone() {
    std::vector<std::int16_t> frames;
    for (int i = 0; i < 800; ++i) frames.push_back(static_cast<std::int16_t>(8000 * std::sin(i * 0.3)));
    RiffBuilder builder;
    builder.fmt(WavFormat::pcm(16, 1, 8000)).data(RiffBuilder::pcm16(frames));
    return builder.bytes();
}

std::int64_t committed(const std::filesystem::path& file) {
    SQLiteDB db(file, true);
    return db.scalarInt("SELECT COUNT(*) FROM samples WHERE status = 'ok'").value_or(0);
}

TEST(IndexingKill, AKilledRunKeepsTheWorkItFinished) {
    TempDir dir;
    const auto file = dir / "library.sqlite";
    const VolumeLocator noVolumes = VolumeLocator::fromVolumes({});
    constexpr int files = 400;  // more than one large batch
    constexpr int answered = 40;
    {
        LibraryStore store(file, Schema::steps(noVolumes));
        std::filesystem::create_directories(dir / "files");
        const auto root = store.rootFolders().addRoot((dir / "files").native(), false, noVolumes).id;
        const std::string bytes = shortTone();
        SQLiteDB& db = store.writeConnection();
        db.transaction([&] {
            for (int i = 0; i < files; ++i) {
                const std::string name = "f" + std::to_string(i) + ".wav";
                writeFile(dir / "files" / name, bytes);
                db.run("INSERT INTO samples(root_id, rel_path, name, ext, size, mtime) VALUES(?, ?, ?, 'wav', ?, 0)",
                       {root, name, name, static_cast<std::int64_t>(bytes.size())});
            }
        });
    }

    int stalled[2];
    ASSERT_EQ(::pipe(stalled), 0);
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(stalled[0]);
        LibraryStore store(file, Schema::steps(noVolumes));
        StallingEmbedder embedder(answered, stalled[1]);
        IndexingPipeline pipeline(store, embedder, 2);
        pipeline.run([](const IndexProgress&) {}, [] { return false; }, [] { return false; });
        ::_exit(0);
    }
    ::close(stalled[1]);
    char byte = 0;
    ASSERT_EQ(::read(stalled[0], &byte, 1), 1) << "the run never reached its stalling file";
    ::close(stalled[0]);

    // The finished files reach the disk within the saver's interval; the
    // deadline is far above it.
    const auto deadline = std::chrono::steady_clock::now() + 10 * IndexingStreamingSaver::saveAtLeastEvery;
    constexpr std::int64_t atLeast = answered - 1 - 6;  // each of two workers may hold three results it has not handed on
    while (committed(file) < atLeast && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    ::kill(child, SIGKILL);
    int status = 0;
    ::waitpid(child, &status, 0);
    EXPECT_TRUE(WIFSIGNALED(status));

    const std::int64_t after = committed(file);
    EXPECT_GE(after, atLeast) << "work lost at the kill";
    EXPECT_LE(after, answered - 1);
    LibraryStore reopened(file, Schema::steps(noVolumes));
    EXPECT_EQ(reopened.writeConnection().scalarInt("SELECT COUNT(*) FROM samples WHERE status = 'pending'"),
              files - after);
}

}  // namespace
}  // namespace velk::test
