// The opening benchmark's reference: a bare Qt program that reads the names
// of a library file's sounds with SQLite and shows them in a list, then quits
// once that list has drawn and holds COUNT rows, saying "listed N" as the
// application's --quit-when-listed does.
//
//   VelkQtListReference LIBRARY_FILE COUNT
#include <QApplication>
#include <QEvent>
#include <QListWidget>
#include <QTimer>

#include <sqlite3.h>

#include <cstdio>
#include <cstdlib>

namespace {

// Quits after the list's first paint with every row in it.
class FirstPaint final : public QObject {
public:
    FirstPaint(QListWidget& list, int count) : list_(list), count_(count) {}

    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Paint && list_.count() >= count_) {
            QTimer::singleShot(0, [count = list_.count()] {
                std::printf("listed %d\n", count);
                // Said at once, as the program says its own line.
                std::fflush(stdout);
                QApplication::exit(0);
            });
        }
        return QObject::eventFilter(watched, event);
    }

private:
    QListWidget& list_;
    int count_;
};

}  // namespace

int main(int argc, char** argv) {
    QApplication application(argc, argv);
    if (argc != 3) {
        std::fprintf(stderr, "usage: VelkQtListReference LIBRARY_FILE COUNT\n");
        return 2;
    }
    const int count = std::atoi(argv[2]);
    QListWidget list;
    list.setUniformItemSizes(true);
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(argv[1], &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
        std::fprintf(stderr, "cannot open %s\n", argv[1]);
        return 1;
    }
    sqlite3_stmt* statement = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT name FROM samples ORDER BY name", -1, &statement, nullptr) == SQLITE_OK) {
        while (sqlite3_step(statement) == SQLITE_ROW)
            list.addItem(QString::fromUtf8(reinterpret_cast<const char*>(sqlite3_column_text(statement, 0))));
    }
    sqlite3_finalize(statement);
    sqlite3_close(db);
    FirstPaint watch(list, count);
    list.viewport()->installEventFilter(&watch);
    list.resize(1200, 760);
    list.show();
    return application.exec();
}
