/*
 * Checks how the messages area turns exceptions into a sentence and a detail, and how that detail
 * and the diagnostics reach the clipboard. The fixture builds a whole model on a hand-run main
 * queue and a platform that records copied texts. A copy starts on another thread, posts its
 * outcome to the queue, and becomes visible once runCopy has run that queue. The log is shared by
 * the whole program, so tests that search it log a marker first and cut the text with ownPart. The
 * last test stands apart and reads environment variables without any model.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <unistd.h>

#include "VelkCore/Features/Audio/ML/Embedders/HandcraftedEmbedder.hpp"
#include "VelkCore/Support/Concurrency/BackgroundTask.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/State/NotificationRecorder.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/StandIns/RecordingAppPlatform.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "ModelRoot.hpp"
#include "VelkStudio/Coordination/Core/RunKind.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"

namespace velk {
namespace {

class AppModelErrorTest : public testing::Test {
protected:
    // Member initialisers run before this body, so the platform already exists when the options
    // take it. The test keeps its own pointer and later reads the copied texts from the same
    // object the model uses.
    AppModelErrorTest() {
        test::ModelParts options;
        options.platform = platform;
        model = test::makeModel(queue, options);
    }

    // The copy work runs off the main thread and then posts its outcome.
    void runCopy() {
        while (queue.pendingCount() == 0) std::this_thread::yield();
        // The wait above has no time limit, so call this only after a copy that really starts.
        // With no error detail to copy, nothing is ever posted and the test would hang.
        queue.runPending();
    }

    // The order matters: members are destroyed in reverse, so the model goes first, while the
    // queue and the platform it was built with still exist.
    ManualMainQueue queue;
    std::shared_ptr<RecordingAppPlatform> platform = std::make_shared<RecordingAppPlatform>();
    std::shared_ptr<AppModel> model;
};

TEST_F(AppModelErrorTest, OneSentenceTwiceKeepsTheSecondDetail) {
    auto& messages = area<MessagesCoordinator>(*model);
    const ObservedBase* errorMessage = &messages.errorMessageObserved();
    NotificationRecorder told({{"errorMessage", errorMessage}});
    messages.show(std::runtime_error("first failure"), "The recordings could not be read.");
    messages.show(std::runtime_error("cannot open /home/ann/take.wav"), "The recordings could not be read.");
    // Two calls with an equal sentence give one notification, yet the detail must come from the
    // second error. Taking the record here also empties it, so the later take sees just what
    // showFailure causes.
    EXPECT_EQ(told.take().size(), 1u);
    ASSERT_TRUE(messages.errorDetail());
    const auto& detail = *messages.errorDetail();
    // The fixed order is sentence, error text, then the quoted log. The path in the second error
    // has become <path>, while the words before it stay.
    EXPECT_TRUE(detail.starts_with("What happened\nThe recordings could not be read.\n\nThe error\n"
                                   "cannot open <path>\n\nRecent log ("))
        << detail;
    // The error itself went to the log the detail quotes.
    EXPECT_NE(detail.find("error [errors] cannot open <path>"), std::string::npos) << detail;

    // A plain failure with the same sentence drops the old detail, since that detail belongs to
    // another error. Observers of the sentence hear nothing because its text did not change.
    messages.showFailure("The recordings could not be read.");
    EXPECT_EQ(messages.errorMessage(), "The recordings could not be read.");
    EXPECT_FALSE(messages.errorDetail());
    EXPECT_TRUE(told.take().empty());
}

// What `text` says of this test alone: all but its recent log, and of that
// the lines from `marker` on. The log also holds what earlier tests of the
// program logged.
std::string ownPart(const std::string& text, const std::string& marker) {
    // For "A Recent log (x) M y" with marker "M" the result is "A M y": the part before the log,
    // then the log from the marker on. A text without a log comes back whole.
    const auto log = text.find("Recent log");
    if (log == std::string::npos) return text;
    // The log ring outlives a test, so a repeated run finds its own marker last.
    const auto from = text.rfind(marker);
    // A marker that is missing, or that stands only before the log, yields no log lines at all.
    // Without the second check the part before the log would be repeated.
    return text.substr(0, log) + (from == std::string::npos || from < log ? "" : text.substr(from));
}

// Folder names with blanks in them never reach the details or diagnostics.
TEST_F(AppModelErrorTest, FileSystemErrorsLeaveNoFolderNames) {
    const std::string marker = "The folder name check begins";
    // Logged before the error is shown, so everything this test causes stands after it in the log.
    Log::errors().notice(marker);
    // The blanks are the hard part. If a path were taken to end at its first blank, "Samples/Drum"
    // and "Loops/loop.wav" would stay behind, and the loop below looks for exactly such remains.
    const std::filesystem::filesystem_error error(
        "open", "/home/ann/My Samples/Drum Loops/loop.wav",
        std::make_error_code(std::errc::no_such_file_or_directory));
    auto& messages = area<MessagesCoordinator>(*model);
    messages.show(error, "The sample could not be read.");
    ASSERT_TRUE(messages.errorDetail());
    const std::string detail = ownPart(*messages.errorDetail(), marker);
    EXPECT_NE(detail.find("\"<path>\""), std::string::npos) << detail;
    for (const char* folder : {"Samples", "Drum", "Loops", "loop.wav"})
        EXPECT_EQ(detail.find(folder), std::string::npos) << folder << "\n" << detail;

    const auto owner = std::make_shared<int>(0);
    // The work throws, so neither later callback has a result to handle and the failure can only
    // show up in the log. Waiting is needed twice over: the work refers to the local error, and
    // the log line must exist before the diagnostics are gathered.
    BackgroundTask::runPublishing<int, int>(
        queue, owner, [&](const TaskHandle&) -> int { throw error; }, [](int&) { return true; },
        [](int&, int) {})
        .wait();
    messages.copyDiagnostics();
    runCopy();
    ASSERT_EQ(platform->copied.size(), 1u);
    const std::string text = ownPart(platform->copied[0], marker);
    EXPECT_NE(text.find("A background job failed: "), std::string::npos) << text;
    EXPECT_NE(text.find("\"<path>\""), std::string::npos) << text;
    for (const char* folder : {"Samples", "Drum", "Loops"}) EXPECT_EQ(text.find(folder), std::string::npos) << folder;
}

TEST_F(AppModelErrorTest, AnotherSentenceReplacesSentenceAndDetail) {
    auto& messages = area<MessagesCoordinator>(*model);
    messages.show(std::runtime_error("one"), "First.");
    messages.show(std::runtime_error("two"), "Second.");
    EXPECT_EQ(messages.errorMessage(), "Second.");
    // The newline after "two" shows that the error text ends there, with nothing of the first
    // error appended.
    EXPECT_NE(messages.errorDetail()->find("The error\ntwo\n"), std::string::npos);
}

TEST_F(AppModelErrorTest, CopiesErrorDetailsRedactedWithTheUsersNames) {
    auto& messages = area<MessagesCoordinator>(*model);
    // With no error shown there is no detail, so the call starts no work. That is why runCopy is
    // not used here: it would wait forever.
    messages.copyErrorDetails();
    EXPECT_EQ(queue.pendingCount(), 0u);
    EXPECT_TRUE(platform->copied.empty());

    char host[256] = {};
    // The buffer starts zeroed and its last byte is kept out of reach, so the name is terminated
    // even if the system cuts it short.
    gethostname(host, sizeof host - 1);
    messages.show(std::runtime_error(std::string("failed on ") + host), "Saving failed.");
    messages.copyErrorDetails();
    runCopy();
    ASSERT_EQ(platform->copied.size(), 1u);
    // A host name of one or two letters could turn up inside ordinary words of the text, so the
    // check needs at least three.
    if (std::string_view(host).size() >= 3) {
        EXPECT_EQ(platform->copied[0].find(host), std::string::npos);
    }
    EXPECT_EQ(messages.statusMessage(),
              "Error details copied. Paste them into an email to support; they hold no file paths or sample names.");
    // A successful copy reports through the status message and leaves the error on screen.
    EXPECT_EQ(messages.errorMessage(), "Saving failed.");
}

TEST_F(AppModelErrorTest, RefusedClipboardTakesThePlainRoad) {
    platform->refuseCopy = true;
    auto& messages = area<MessagesCoordinator>(*model);
    messages.show(std::runtime_error("x"), "Saving failed.");
    messages.copyErrorDetails();
    runCopy();
    // The refusal replaces "Saving failed." and its detail. With no detail left, the advice to
    // copy by hand stands as a plain sentence.
    EXPECT_EQ(messages.errorMessage(), "Could not copy. Select the text and copy it by hand.");
    EXPECT_FALSE(messages.errorDetail());

    // Diagnostics need no error detail, so this copy still starts although the detail is gone. It
    // meets the same refusal and must not claim success in the status message either.
    messages.copyDiagnostics();
    runCopy();
    EXPECT_EQ(messages.errorMessage(), "Could not copy. Select the text and copy it by hand.");
    EXPECT_EQ(messages.statusMessage(), "");
}

TEST_F(AppModelErrorTest, DiagnosticsOfAnEmptyLibrary) {
    area<MessagesCoordinator>(*model).copyDiagnostics();
    runCopy();
    ASSERT_EQ(platform->copied.size(), 1u);
    const auto& text = platform->copied[0];
    EXPECT_TRUE(text.starts_with("Tessmere diagnostics\nTessmere ")) << text;
    // The newlines at both ends pin whole lines, so a count such as 10 files could not pass for 0
    // files.
    EXPECT_NE(text.find("\n- 0 files, 0 field recordings, in 0 folders\n- 0 could not be read\n"), std::string::npos);
    EXPECT_NE(text.find("\n- Embedding in use: none yet\n"), std::string::npos);
    EXPECT_NE(text.find("\n- BirdNET Geomodel: "), std::string::npos);
    EXPECT_EQ(area<MessagesCoordinator>(*model).statusMessage(),
              "Diagnostics copied. Paste them into an email to support; they hold no file paths or sample names.");
}

TEST_F(AppModelErrorTest, DiagnosticsNameTheEmbedderInUse) {
    // Vectors of a model that is not here: no embedder runs.
    auto& modelState = area<ModelState>(*model);
    // A mode can name the model its vectors came from without having anything that can compute new
    // ones, so the embedder is empty.
    modelState.setEmbeddingMode(EmbeddingMode(EmbeddingMode::EarlierResults{"clap-old", std::nullopt}));
    EXPECT_FALSE(modelState.embedder());

    const auto builtIn = std::make_shared<HandcraftedEmbedder>();
    modelState.setEmbeddingMode(EmbeddingMode(EmbeddingMode::BuiltIn{builtIn, "note", std::nullopt}));
    ASSERT_EQ(modelState.embedder(), builtIn);
    area<MessagesCoordinator>(*model).copyDiagnostics();
    runCopy();
    ASSERT_EQ(platform->copied.size(), 1u);
    // Closed by a newline, the line must hold the full version and nothing after it, so a longer
    // version that merely starts the same does not match.
    std::string line = "\n- Embedding in use: ";
    line += builtIn->version();
    line += '\n';
    EXPECT_NE(platform->copied[0].find(line), std::string::npos) << platform->copied[0];
}

TEST(AppModelSnapshotRunTest, ReadsOnlyTheEnvironment) {
    // A null pointer stands for a variable that is not set, which differs from one set to an empty
    // text.
    struct Case {
        const char* snapshot;
        const char* fuzz;
        bool expected;
    };
    // The first variable counts as soon as it is set, even when empty. The second counts only as
    // exactly "1": "0", "true" and " 1" with a leading blank are all refused.
    const Case cases[] = {{"", nullptr, true},     {nullptr, "1", true},     {nullptr, "0", false},
                          {nullptr, "true", false}, {nullptr, " 1", false}, {nullptr, nullptr, false}};
    for (const auto& c : cases) {
        // Each case sets or clears both variables, so nothing of the previous case, or of the
        // shell that started the tests, leaks in.
        if (c.snapshot) setenv("TESSMERE_SNAPSHOT", c.snapshot, 1); else unsetenv("TESSMERE_SNAPSHOT");
        if (c.fuzz) setenv("TESSMERE_FUZZ", c.fuzz, 1); else unsetenv("TESSMERE_FUZZ");
        EXPECT_EQ(isSnapshotRun(), c.expected) << (c.snapshot ? "snapshot" : "") << (c.fuzz ? c.fuzz : "");
    }
    // The environment belongs to the process, so values left behind would reach the tests that run
    // afterwards.
    unsetenv("TESSMERE_SNAPSHOT");
    unsetenv("TESSMERE_FUZZ");
}

}  // namespace
}  // namespace velk
