#pragma once

// The one QApplication of the benchmarks that paint widgets, on the
// offscreen platform.

#include <QApplication>

#include <cstdlib>

namespace velk::bench {

inline QApplication& offscreenApplication() {
    static QApplication* app = [] {
        setenv("QT_QPA_PLATFORM", "offscreen", 1);
        static int argc = 1;
        static char name[] = "VelkBenchmarks";
        static char* argv[] = {name, nullptr};
        return new QApplication(argc, argv);
    }();
    return *app;
}

}  // namespace velk::bench
