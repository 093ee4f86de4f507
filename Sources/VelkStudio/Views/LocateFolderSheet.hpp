#pragma once

#include <memory>

class QWidget;

namespace velk {

struct SheetContext;

// The Locate Moved Folder sheet: one page per phase of the flow, drawn from
// LocateScreen; every control calls the model. 560 wide, as tall as its
// wrapped texts need.
class LocateFolderSheet {
public:
    static constexpr int width = 560;

    LocateFolderSheet(const SheetContext& context, QWidget* parent);
    ~LocateFolderSheet();
    LocateFolderSheet(const LocateFolderSheet&) = delete;
    LocateFolderSheet& operator=(const LocateFolderSheet&) = delete;

    QWidget* widget() const;
    // Draws the current phase now instead of on the next turn.
    void renderNow();

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// The sheet as a widget that owns its view.
QWidget* makeLocateFolderSheet(const SheetContext& context, QWidget* parent);

}  // namespace velk
