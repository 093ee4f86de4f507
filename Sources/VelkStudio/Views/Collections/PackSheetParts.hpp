#pragma once

// Pieces the sample pack sheet and the export sheet build from.

#include <functional>
#include <string>
#include <vector>

#include "VelkCore/Features/Library/Collections/PackFormat.hpp"

class QImage;
class QLabel;
class QLayout;
class QWidget;

namespace velk {

class AppModel;

namespace PackSheetParts {

// The cover (when there is one), the bold title and the subtitle.
QLayout* heading(const QImage& cover, const std::string& title, const std::string& subtitle, QWidget* parent);
// A path on one line in a fixed-width font, cut in the middle to fit, whole in its help.
QLabel* elidedPath(const std::string& path, const std::string& accessibleName, QWidget* parent);
// Small secondary text, and callout-sized secondary text.
QLabel* caption(const std::string& text, const char* objectName, QWidget* parent);
QLabel* secondary(const std::string& text, const char* objectName, QWidget* parent);
// One pack format's menus, its folder name and its remove button.
QLayout* formatRow(const PackFormat& format, bool canRemove, std::function<void(const PackFormat&)> changed,
                   std::function<void()> remove, QWidget* parent);
// Replaces the holder's lines with one fixed-width caption line per name.
void fillPreview(QWidget& holder, const std::vector<std::string>& names);
// The names of the first three samples the library list shows now.
std::vector<std::string> listedPreview(AppModel& model, const std::string& templateText);
// A closed "Details" disclosure over the lines.
QWidget* details(const std::vector<std::string>& lines, QWidget* parent);

}  // namespace PackSheetParts

}  // namespace velk
