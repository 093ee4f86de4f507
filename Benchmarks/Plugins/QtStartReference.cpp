// The editor benchmark's reference child: a process that only starts a
// QApplication on Qt's xcb platform and ends.
#include <QApplication>

int main(int argc, char** argv) {
    qputenv("QT_QPA_PLATFORM", "xcb");
    QApplication application(argc, argv);
    return 0;
}
