/*
 * Builds a text browser, settles how it can be used and how it is coloured, then loads the credits
 * into it.
 */
#include "VelkStudio/Views/Support/AcknowledgementsView.hpp"

#include <QPalette>
#include <QTextBrowser>
#include <QTextDocument>

namespace velk {

QTextBrowser* AcknowledgementsView::make(const std::string& html, QWidget* parent) {
    auto* view = new QTextBrowser(parent);
    view->setReadOnly(true);
    // Has to follow setReadOnly(), which chooses interaction flags of its own and would replace
    // these. Selecting by keyboard is what they add to a browser's usual set.
    view->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard |
                                  Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    view->setOpenExternalLinks(true);
    view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    view->setFrameShape(QFrame::NoFrame);
    // The inset sits on the text's own background, as the document does.
    QPalette palette = view->palette();
    palette.setColor(QPalette::Window, palette.color(QPalette::Base));
    view->setPalette(palette);
    view->setAutoFillBackground(true);
    view->document()->setDocumentMargin(documentMargin);
    view->setHtml(QString::fromStdString(html));
    view->setAccessibleName(QStringLiteral("Acknowledgements"));
    return view;
}

}  // namespace velk
