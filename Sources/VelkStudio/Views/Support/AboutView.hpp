#pragma once

#include <optional>
#include <string>

class QWidget;

namespace velk {

// The About window's content: the product's name and the running build's
// version over the credits.
namespace AboutView {
// "Version 0.1.0", or "Development build" for a build without a version.
std::string versionLine(const std::optional<std::string>& version);
QWidget* make(const std::string& creditsHtml, const std::optional<std::string>& version, QWidget* parent = nullptr);
}  // namespace AboutView

}  // namespace velk
