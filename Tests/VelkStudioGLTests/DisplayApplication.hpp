#pragma once

#include <QApplication>

namespace velk::test {

// The one application of the OpenGL tests, on the display xvfb-run gives.
inline QApplication& displayApplication() {
    if (auto* existing = qobject_cast<QApplication*>(QCoreApplication::instance())) return *existing;
    static int argc = 1;
    static char name[] = "VelkStudioGLTests";
    static char* argv[] = {name, nullptr};
    return *new QApplication(argc, argv);
}

}  // namespace velk::test
