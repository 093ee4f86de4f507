#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QLabel>
#include <QWidget>

#include "VelkStudio/Composition/Library/LibraryContainerValues.hpp"

namespace velk {

struct AppEnvironment;
class LibraryTable;
class MainQueue;

// The library's list area: the sample table with, around it, the banner of a
// failed sound search, the searching indicator or the explanation of an empty
// list over it, and the small searching badge over a list that keeps its rows
// while a search runs. It holds no state: it shows what the model says.
class LibraryContainer {
public:
    LibraryContainer(const AppEnvironment& environment, MainQueue& queue, LibraryTable& table, QWidget* parent);
    ~LibraryContainer();
    LibraryContainer(const LibraryContainer&) = delete;
    LibraryContainer& operator=(const LibraryContainer&) = delete;

    QWidget* widget() const;
    // Puts the table back in its place after a drive browser borrowed it.
    void takeTable();
    // Reads the model and shows it now, not a turn later.
    void renderNow();

    // What shows, for tools and tests.
    struct Shown {
        LibraryContainerShown parts;
        bool compact = false;  // the empty list's short form
        std::string title;     // of the empty list
        std::vector<std::string> buttons;
    };
    Shown shown() const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// A sample's use count: "–" below one use, else "3×" on an orange capsule.
class UsageBadge final : public QLabel {
public:
    explicit UsageBadge(std::int64_t count = 0, QWidget* parent = nullptr);
    void setCount(std::int64_t count);
    const UsageBadgeLook& look() const { return look_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    UsageBadgeLook look_;
};

// "Searching…" with a small turning indicator on a capsule. It lets the
// pointer through to what lies under it.
class SearchingBadge final : public QWidget {
public:
    explicit SearchingBadge(QWidget* parent = nullptr);
    QSize sizeHint() const override;
    void setText(const QString& text);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QLabel* label_ = nullptr;
};

}  // namespace velk
