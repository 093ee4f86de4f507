/*
 * Stacks the product's name, the version line and the credits browser in one column, where the
 * credits take the height that the labels leave.
 */
#include "VelkStudio/Views/Support/AboutView.hpp"

#include <QFont>
#include <QLabel>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QWidget>

#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/Support/AcknowledgementsView.hpp"

namespace velk::AboutView {

std::string versionLine(const std::optional<std::string>& version) {
    // An empty string counts as no version, so the line never ends after the word "Version".
    if (!version || version->empty()) return "Development build";
    return "Version " + *version;
}

// With a null parent the caller owns the returned widget; the labels and the browser are its
// children and go with it.
QWidget* make(const std::string& creditsHtml, const std::optional<std::string>& version, QWidget* parent) {
    auto* content = new QWidget(parent);
    auto* column = new QVBoxLayout(content);
    column->setContentsMargins(0, 16, 0, 0);
    column->setSpacing(4);
    auto* name = new QLabel(qs(ProductIdentity::name), content);
    // Keeps QLabel from guessing the format and reading markup into the text.
    name->setTextFormat(Qt::PlainText);
    name->setAlignment(Qt::AlignHCenter);
    QFont large = name->font();
    large.setPointSizeF(large.pointSizeF() * 1.6);
    large.setBold(true);
    name->setFont(large);
    auto* build = new QLabel(qs(versionLine(version)), content);
    build->setTextFormat(Qt::PlainText);
    build->setAlignment(Qt::AlignHCenter);
    build->setTextInteractionFlags(Qt::TextSelectableByMouse);
    column->addWidget(name);
    column->addWidget(build);
    column->addSpacing(8);
    column->addWidget(AcknowledgementsView::make(creditsHtml, content), 1);
    return content;
}

}  // namespace velk::AboutView
