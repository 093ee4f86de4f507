#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>

#include "OffscreenApp.hpp"
#include "VelkStudio/App/QtAppPlatform.hpp"

namespace {

TEST(QtAppPlatformTest, CopiedTextReplacesTheClipboard) {
    velk::test::offscreenApplication();
    QGuiApplication::clipboard()->setText(QStringLiteral("older"));
    velk::QtAppPlatform platform;
    const std::string text = "Tessmere diagnostics\n- 0 files, <name> \u00e5";
    ASSERT_TRUE(platform.copyText(text));
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), text);
}

}  // namespace
