// The toolbar's search field typed into while the listening model's text
// encoder loads on another thread: the window's thread never waits for it.

#include <gtest/gtest.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QTest>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <future>
#include <iostream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <unordered_map>
#include <vector>

#include "../App/OffscreenApp.hpp"
#include "TestSupport/ThreadStarts.hpp"
#include "../Coordination/ModelLibrary.hpp"
#include "../Coordination/ModelRoot.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapTextEncoder.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Search/TextSearcher.hpp"
#include "VelkCore/State/Library/LibraryState.hpp"
#include "VelkStudio/App/ThreadsAhead.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Views/MainToolbar.hpp"

namespace velk {
namespace {

std::shared_ptr<const BPETokenizer> byteTokenizer() {
    std::unordered_map<std::string, std::int32_t> vocab;
    for (int b = 0; b < 256; ++b) vocab[BPETokenizer::byteCharacter(static_cast<std::uint8_t>(b))] = 3 + b;
    return std::make_shared<const BPETokenizer>(vocab, std::vector<std::string>{});
}

TEST(SearchFieldWhileTheModelLoads, TypingNeverWaitsForTheLoad) {
    test::offscreenApplication();
    ThreadsAhead::start();  // as the program does before its library opens
    test::ModelLibrary library;
    library.addFiles({"Kick 01.wav", "Snare.wav"});
    AppModel& model = library.open();

    // A text encoder whose load holds until the test lets it go.
    std::promise<void> release;
    std::shared_future<void> released = release.get_future().share();
    std::atomic<bool> loading{false};
    auto encoder = std::make_shared<ClapTextEncoder>(
            ClapTextEncoder::ModelLoader([released, &loading]() -> std::shared_ptr<const LoadedModel> {
                loading = true;
                released.wait();
                throw ModelLoadError::failed("the stand-in never loads");
            }),
            byteTokenizer());
    area<AppServices>(model).textSearcher =
            std::make_shared<TextSearcher>(encoder, area<AppServices>(model).segmentCache);
    area<LibraryState>(model).setTextSearchAvailable(true);

    QWidget window;
    // Tall enough that Qt's painting splits its fills over its thread pool.
    window.resize(1400, 900);
    auto* toolbar = new MainToolbar(test::environmentOf(model), library.queue, &window);
    toolbar->setGeometry(0, 0, 1400, 44);
    window.show();
    QApplication::processEvents();

    std::thread loader([&] {
        try {
            (void)encoder->embed("kick");
        } catch (const ModelPredictionError&) {
            // The stand-in's load fails once it is let go.
        }
    });
    while (!loading) std::this_thread::yield();

    // Should a keystroke wait for the load, the load is let go after a while,
    // so the test ends and says so instead of hanging.
    std::mutex lock;
    std::condition_variable typed;
    bool done = false;
    bool releasedByWatch = false;
    std::thread watch([&] {
        std::unique_lock guard(lock);
        if (!typed.wait_for(guard, std::chrono::seconds(10), [&] { return done; })) {
            releasedByWatch = true;
            release.set_value();
        }
    });

    QLineEdit* field = toolbar->searchField();
    field->setFocus();
    // The real load opens the model runtime, which holds the dynamic loader's
    // lock; a thread started meanwhile waits for it.
    const test::ThreadStarts starts;
    qint64 longest = 0;
    for (const char c : std::string("kick drum with a long tail")) {
        QElapsedTimer stall;
        stall.start();
        QTest::keyClick(field, c);
        QApplication::processEvents();
        library.queue.runPending();
        toolbar->renderNow();
        window.repaint();
        longest = std::max(longest, stall.nsecsElapsed());
    }
    const bool stillLoading = !encoder->isReady();
    const int started = starts.count();
    {
        std::lock_guard guard(lock);
        done = true;
    }
    typed.notify_all();
    watch.join();
    if (!releasedByWatch) release.set_value();
    loader.join();

    EXPECT_FALSE(releasedByWatch) << "a keystroke waited for the model's load";
    EXPECT_TRUE(stillLoading) << "the keys were typed while the load ran";
    EXPECT_EQ(area<LibraryState>(model).searchTextValue(), "kick drum with a long tail");
    if (test::ThreadStarts::available()) {
        EXPECT_EQ(started, 0) << "the window's thread started threads while the model loaded";
    }
    // The load is held on its latch the whole time, so a keystroke that waited
    // on it would have needed the watch to let it go; the stall is reported,
    // not asserted, as a busy machine's scheduling is no fault of ours.
    RecordProperty("longest_stall_ms", std::to_string(double(longest) / 1e6));
    std::cout << "longest stall of the window's thread while the model loaded: " << double(longest) / 1e6 << " ms\n";
    library.settle();
}

}  // namespace
}  // namespace velk
