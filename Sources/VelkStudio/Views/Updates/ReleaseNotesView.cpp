/*
 * Turns release notes into widgets in two steps. The UpdateReleaseNotes functions split the text
 * into styled lines and runs that know nothing of Qt, and the helpers here translate those styles
 * into Qt fonts and block formats. make builds the widgets and passes the box's document, font and
 * text colour to fill, which writes the lines in order. Empty notes leave make before any of that.
 * No state is kept between calls.
 */
#include "VelkStudio/Views/Updates/ReleaseNotesView.hpp"

#include <QColor>
#include <QFont>
#include <QFontDatabase>
#include <QLabel>
#include <QPalette>
#include <QScreen>
#include <QTextBlockFormat>
#include <QTextBrowser>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "VelkStudio/Composition/Window/UpdateReleaseNotes.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk::ReleaseNotesView {

namespace {

namespace format = UpdateReleaseNotes;

// The inset lies inside the box as its document's margin, so it narrows the text. The title's
// height and gap lie outside the box and add 20 + 8 = 28 pixels to the layout's height.
constexpr int textInset = 10;
constexpr int titleHeight = 20;
constexpr int titleGap = 8;

// Regular breaks out to the last return, so a value outside the three names also gives Normal.
// Without a default label, a compiler that checks enum switches can point out a weight added
// later.
QFont::Weight qtWeight(format::FontWeight weight) {
    switch (weight) {
    case format::FontWeight::bold: return QFont::Bold;
    case format::FontWeight::semibold: return QFont::DemiBold;
    case format::FontWeight::regular: break;
    }
    return QFont::Normal;
}

QTextBlockFormat blockFormat(const format::LineStyle& style) {
    QTextBlockFormat block;
    block.setTopMargin(style.spacingBefore);
    block.setBottomMargin(style.spacingAfter);
    // LineDistanceHeight adds to the line's natural height. Zero leaves Qt's own spacing.
    if (style.lineSpacing > 0) block.setLineHeight(style.lineSpacing, QTextBlockFormat::LineDistanceHeight);
    // A hanging indent: the first line at the margin, the rest further in.
    if (style.headIndent > 0) {
        // With a headIndent of 12 the block starts at 12 and its first line at 12 - 12 = 0, so a
        // bullet stands at the margin and wrapped lines start at 12.
        block.setLeftMargin(style.headIndent);
        block.setTextIndent(-style.headIndent);
    }
    return block;
}

QWidget* unavailableLabel(QWidget* parent) {
    auto* label = new QLabel(qs(format::unavailable), parent);
    label->setObjectName(QStringLiteral("releaseNotesUnavailable"));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    QFont small = label->font();
    // Scales with the label's font: 13 points become 11, 26 become 22.
    small.setPointSizeF(small.pointSizeF() * 11.0 / 13.0);
    label->setFont(small);
    QPalette palette = label->palette();
    palette.setColor(QPalette::WindowText, palette.color(QPalette::PlaceholderText));
    label->setPalette(palette);
    label->setFixedSize(static_cast<int>(format::unavailableWidth), static_cast<int>(format::unavailableHeight));
    return label;
}

}  // namespace

// Expects an empty document, because the first line takes over the block that is already there.
void fill(QTextDocument& document, const std::string& notes, const QFont& body, const QColor& text) {
    const QFont fixed = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    QTextCursor cursor(&document);
    bool first = true;
    for (const format::Line& line : format::formatted(notes)) {
        const format::LineStyle lineStyle = format::style(line);
        QFont font(body);
        font.setPointSizeF(format::pointSize(lineStyle.size, body.pointSizeF()));
        font.setWeight(qtWeight(lineStyle.weight));
        QTextCharFormat base;
        base.setFont(font);
        base.setForeground(text);
        // Even an empty document holds one block. Inserting another for the first line would leave
        // a blank paragraph on top.
        if (first) {
            cursor.setBlockFormat(blockFormat(lineStyle));
            cursor.setBlockCharFormat(base);
            first = false;
        } else {
            cursor.insertBlock(blockFormat(lineStyle), base);
        }
        for (const format::Run& run : line.runs) {
            // Each run starts again from the line's font, so flags combine within a run (strong
            // and emphasis give bold italic) and do not leak into the next.
            QFont runFont(font);
            if (run.strong) runFont.setWeight(QFont::Bold);
            if (run.emphasis) runFont.setItalic(true);
            // Replaces only the families: code keeps its line's size and weight.
            if (run.code) runFont.setFamilies(fixed.families());
            // From here to the end of the loop body, `format` is this character format and hides
            // the namespace alias.
            QTextCharFormat format(base);
            format.setFont(runFont);
            cursor.insertText(qs(run.text), format);
        }
    }
}

QWidget* make(const std::string& notes, QScreen* screen, QWidget* parent) {
    if (notes.empty()) return unavailableLabel(parent);
    std::optional<std::pair<double, double>> visible;
    if (screen) {
        const QRect available = screen->availableGeometry();
        visible = std::pair(double(available.width()), double(available.height()));
    }
    const ReleaseNotesLayout layout = format::size(visible);
    const int width = static_cast<int>(layout.width);
    const int height = static_cast<int>(layout.height);

    auto* container = new QWidget(parent);
    container->setObjectName(QStringLiteral("releaseNotes"));
    container->setFixedSize(width, height + titleHeight + titleGap);
    auto* column = new QVBoxLayout(container);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(titleGap);

    auto* label = new QLabel(qs(format::title), container);
    label->setTextFormat(Qt::PlainText);
    QFont semibold = label->font();
    semibold.setWeight(QFont::DemiBold);
    label->setFont(semibold);
    label->setFixedHeight(titleHeight);
    column->addWidget(label);

    auto* box = new QTextBrowser(container);
    box->setObjectName(QStringLiteral("releaseNotesText"));
    box->setAccessibleName(qs(format::title));
    box->setOpenLinks(false);
    box->setOpenExternalLinks(false);
    box->setReadOnly(true);
    // Must follow setReadOnly, which sets interaction flags of its own. Without the link flags the
    // text can be selected and copied, but links do not react.
    box->setTextInteractionFlags(Qt::TextSelectableByMouse | Qt::TextSelectableByKeyboard);
    box->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    box->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    box->setLineWrapMode(QTextEdit::WidgetWidth);
    box->setFrameShape(QFrame::StyledPanel);
    box->setFixedSize(width, height);
    box->document()->setDocumentMargin(textInset);
    fill(*box->document(), notes, box->font(), box->palette().color(QPalette::Text));
    // Text inserted at a cursor's position pushes that cursor along. Moving the box's cursor back
    // makes the notes open at their first line.
    box->moveCursor(QTextCursor::Start);
    column->addWidget(box);
    return container;
}

}  // namespace velk::ReleaseNotesView
