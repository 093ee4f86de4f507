#pragma once

// A bottom panel (the drum or the melody panel) at the top of a window on the
// offscreen platform, over the model of three sounds: the window, the panel's
// environment, and the settling of the main queue and Qt's events between steps.

#include <QApplication>
#include <QVBoxLayout>
#include <QWidget>

#include <memory>
#include <optional>
#include <utility>

#include "../App/OffscreenApp.hpp"
#include "../Coordination/SoundEditFixture.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Drops/DropsCoordinator.hpp"

namespace velk::test {

template <class Panel>
class BottomPanelFixture : public SoundEditFixture {
protected:
    // Makes the environment and the empty window; a test's own SetUp adds what
    // must see the window first, then calls showPanel.
    void SetUp() override {
        offscreenApplication();
        SoundEditFixture::SetUp();
        environment = std::make_unique<AppEnvironment>(AppEnvironment::of(model()));
        window = std::make_unique<QWidget>();
    }

    // Makes the panel, lays it at the window's top and shows the window.
    void showPanel(int width) {
        auto* layout = new QVBoxLayout(window.get());
        layout->setContentsMargins(0, 0, 0, 0);
        panel = &Panel::make(*environment, library.queue, window.get());
        layout->addWidget(panel->widget());
        layout->addStretch(1);
        window->resize(width, 500);
        window->show();
    }

    void settle() {
        for (int i = 0; i < 3; ++i) {
            library.queue.runPending();
            QCoreApplication::processEvents();
        }
    }
    auto shown() {
        settle();
        return panel->shown();
    }
    void hover(std::optional<DropZone> zone) {
        area<DropsCoordinator>(model()).setDropHover(std::move(zone));
        settle();
    }

    std::unique_ptr<AppEnvironment> environment;
    std::unique_ptr<QWidget> window;
    Panel* panel = nullptr;
};

}  // namespace velk::test
