// One QApplication on the X server xvfb-run gives, the host's bridge and its
// Qt main loop installed for the whole run, as the window host installs them
// for a job.
#include <gtest/gtest.h>

#include <memory>

#include <QApplication>

#include "HostBridgeTable.hpp"
#include "HostUI/QtMainLoop.hpp"
#include "VelkCore/Features/Music/Effects/PluginBridge.hpp"

namespace {

class EditorEnvironment final : public ::testing::Environment {
public:
    void SetUp() override {
        application_ = std::make_unique<QApplication>(argc_, argv_);
        QApplication::setQuitOnLastWindowClosed(false);
        velk::PluginBridge::install(&velkhost::bridgeTable());
        loop_ = std::make_unique<velkhost::QtMainLoop>();
        velk::PluginBridge::current().mainLoopInstall(&loop_->table());
    }
    void TearDown() override {
        velk::PluginBridge::current().mainLoopInstall(nullptr);
        loop_.reset();
        application_.reset();
    }

private:
    int argc_ = 1;
    char name_[24] = "VelkEditorWindowTests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> application_;
    std::unique_ptr<velkhost::QtMainLoop> loop_;
};

[[maybe_unused]] ::testing::Environment* const editorEnvironment =
        ::testing::AddGlobalTestEnvironment(new EditorEnvironment);

}  // namespace
