/*
 * Builds the rows, labels and previews from which a sample pack sheet is put together. The
 * functions keep no state between calls: they create widgets under a given parent, and user edits
 * go back to the caller through callbacks. A format row therefore shows the format it was built
 * with, and a changed format needs a new row. The name preview works in two steps, one computing
 * the names from the visible samples and the other replacing the lines in a holder widget.
 */
#include "VelkStudio/Views/Collections/PackSheetParts.hpp"

#include <QComboBox>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QImage>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QPixmap>
#include <QResizeEvent>
#include <QToolButton>
#include <QVBoxLayout>

#include "VelkCore/Features/Library/Export/ExportNaming.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkStudio/Composition/SamplePacks/SamplePackSheetValues.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk::PackSheetParts {

namespace {

namespace V = SamplePackSheetValues;

// Cuts its text in the middle at every resize.
class MiddleElidedLabel final : public QLabel {
public:
    MiddleElidedLabel(QString text, QWidget* parent) : QLabel(parent), full_(std::move(text)) {
        setTextFormat(Qt::PlainText);
        setMinimumWidth(40);
        // Ignoring the width hint lets the layout make the label narrower than its text; otherwise
        // a long path would push the sheet wider.
        setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
        setText(full_);
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QLabel::resizeEvent(event);
        // Cuts from full_ and not from the text on show, so parts that were cut come back when the
        // label grows.
        setText(fontMetrics().elidedText(full_, Qt::ElideMiddle, event->size().width()));
    }

private:
    QString full_;
};

QFont captionFont(const QFont& base) {
    QFont font = base;
    font.setPointSizeF(font.pointSizeF() * 0.85);
    return font;
}

// Takes the family from the system's fixed-width font but the size from `base`, so the text stays
// in proportion to its surroundings.
QFont fixedFont(const QFont& base, double scale) {
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSizeF(base.pointSizeF() * scale);
    return font;
}

// Draws through a rounded clip onto a transparent square, which leaves the corners see-through.
QPixmap roundedCover(const QImage& cover) {
    constexpr int side = 40;
    QPixmap picture(side, side);
    picture.fill(Qt::transparent);
    QPainter painter(&picture);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath clip;
    clip.addRoundedRect(QRectF(0, 0, side, side), 6, 6);
    painter.setClipPath(clip);
    // Expanding makes the shorter side fit and lets the longer one overflow. A 200 by 100 cover
    // becomes 80 by 40 and is drawn at x = (40 - 80) / 2 = -20, so its middle 40 columns show.
    const QImage filled = cover.scaled(side, side, Qt::KeepAspectRatioByExpanding, Qt::SmoothTransformation);
    painter.drawImage(QPoint((side - filled.width()) / 2, (side - filled.height()) / 2), filled);
    return picture;
}

}  // namespace

// A null cover leaves out the picture and an empty subtitle leaves out its label, so neither takes
// up space. The labels belong to `parent` at once, while the returned layout has to be added by
// the caller.
QLayout* heading(const QImage& cover, const std::string& title, const std::string& subtitle, QWidget* parent) {
    auto* row = new QHBoxLayout();
    row->setSpacing(12);
    if (!cover.isNull()) {
        auto* picture = new QLabel(parent);
        picture->setObjectName(QStringLiteral("packCover"));
        picture->setPixmap(roundedCover(cover));
        picture->setAccessibleName(QStringLiteral("Cover image"));
        row->addWidget(picture);
    }
    auto* texts = new QVBoxLayout();
    texts->setSpacing(3);
    auto* titleLabel = new QLabel(qs(title), parent);
    titleLabel->setObjectName(QStringLiteral("sheetTitle"));
    titleLabel->setTextFormat(Qt::PlainText);
    QFont bold = titleLabel->font();
    bold.setBold(true);
    bold.setPointSizeF(bold.pointSizeF() * 1.25);
    titleLabel->setFont(bold);
    texts->addWidget(titleLabel);
    if (!subtitle.empty()) texts->addWidget(secondary(subtitle, "sheetSubtitle", parent));
    row->addLayout(texts, 1);
    return row;
}

QLabel* elidedPath(const std::string& path, const std::string& accessibleName, QWidget* parent) {
    auto* label = new MiddleElidedLabel(qs(path), parent);
    label->setFont(fixedFont(label->font(), 0.95));
    // Gives the whole path, which the label itself may show cut.
    label->setToolTip(qs(path).toHtmlEscaped());
    label->setAccessibleName(qs(accessibleName));
    return label;
}

QLabel* secondary(const std::string& text, const char* objectName, QWidget* parent) {
    QLabel* label = secondaryLabel(qs(text), parent);
    label->setObjectName(QString::fromLatin1(objectName));
    label->setTextFormat(Qt::PlainText);
    label->setWordWrap(true);
    return label;
}

// A secondary label in a smaller font; word wrap and plain text carry over from there.
QLabel* caption(const std::string& text, const char* objectName, QWidget* parent) {
    QLabel* label = secondary(text, objectName, parent);
    label->setFont(captionFont(label->font()));
    return label;
}

// Both callbacks are copied into the connections. Each menu derives a new format from the one
// captured here and reports it through `changed`; the row does not update itself. Without a
// rebuild, a second edit would start from the old format again and lose the first.
QLayout* formatRow(const PackFormat& format, bool canRemove, std::function<void(const PackFormat&)> changed,
                   std::function<void()> remove, QWidget* parent) {
    auto* column = new QVBoxLayout();
    column->setSpacing(3);
    auto* row = new QHBoxLayout();
    row->setSpacing(8);
    auto* container = new QComboBox(parent);
    container->setObjectName(QStringLiteral("formatMenu"));
    container->setAccessibleName(QStringLiteral("Format"));
    container->setFixedWidth(110);
    for (const auto each : allExportContainers) container->addItem(qs(label(each)));
    container->addItem(QStringLiteral("Original"));
    // Uses the enum value as menu position, so allExportContainers must hold its three entries in
    // enum order. "Original" follows at index 3 and stands for a format with no container.
    container->setCurrentIndex(format.container ? static_cast<int>(*format.container) : 3);
    QObject::connect(container, &QComboBox::activated, parent, [format, changed](int index) {
        // The reverse mapping: indexes 0 to 2 pick a container, while 3 gives none.
        changed(V::withContainer(format, index < 3 ? std::optional<ExportContainer>(allExportContainers[static_cast<std::size_t>(index)])
                                                   : std::nullopt));
    });
    row->addWidget(container);
    // Bit depth, rate and folder name appear only with a container. For an original format the
    // note at the end takes their place.
    if (format.container) {
        auto* depth = new QComboBox(parent);
        depth->setObjectName(QStringLiteral("bitDepthMenu"));
        depth->setAccessibleName(QStringLiteral("Bit depth"));
        depth->setFixedWidth(85);
        depth->addItems({QStringLiteral("16-bit"), QStringLiteral("24-bit")});
        // Any depth other than 16, including none stored, shows as 24-bit.
        depth->setCurrentIndex(format.bitDepth.value_or(24) == 16 ? 0 : 1);
        QObject::connect(depth, &QComboBox::activated, parent,
                         [format, changed](int index) { changed(V::withBitDepth(format, index == 0 ? 16 : 24)); });
        row->addWidget(depth);
        auto* rate = new QComboBox(parent);
        rate->setObjectName(QStringLiteral("rateMenu"));
        rate->setAccessibleName(QStringLiteral("Sample rate"));
        rate->setFixedWidth(110);
        rate->addItems({QStringLiteral("Source"), QStringLiteral("44.1 kHz"), QStringLiteral("48 kHz"),
                        QStringLiteral("88.2 kHz"), QStringLiteral("96 kHz")});
        // A stored rate the menu does not offer stays, with no entry chosen.
        const auto choice = V::rateChoice(format);
        // Index -1 leaves the menu blank, so the stored rate is kept until the user picks another.
        rate->setCurrentIndex(choice ? static_cast<int>(*choice) : -1);
        QObject::connect(rate, &QComboBox::activated, parent, [format, changed](int index) {
            changed(V::withRateChoice(format, static_cast<std::size_t>(index)));
        });
        row->addWidget(rate);
        QLabel* folder = caption(format.folderName(), "formatFolder", parent);
        // caption() turns wrapping on; the folder name is kept on one line beside the menus.
        folder->setWordWrap(false);
        row->addWidget(folder);
    }
    row->addStretch(1);
    auto* minus = new QToolButton(parent);
    minus->setObjectName(QStringLiteral("removeFormat"));
    minus->setText(QStringLiteral("\u2212"));
    minus->setAutoRaise(true);
    minus->setEnabled(canRemove);
    // The help text depends on canRemove too, so the tooltip fits the button's state.
    minus->setToolTip(qs(V::removeHelp(canRemove)));
    minus->setAccessibleName(qs(V::removeFormat));
    QObject::connect(minus, &QToolButton::clicked, parent, [remove] { remove(); });
    row->addWidget(minus);
    column->addLayout(row);
    if (!format.container) column->addWidget(caption(std::string(V::originalNote), "originalNote", parent));
    return column;
}

// Replaces the lines shown so far. The holder must already have a layout, since none is created
// here.
void fillPreview(QWidget& holder, const std::vector<std::string>& names) {
    auto* layout = holder.layout();
    // takeAt() hands the item over without deleting anything, so the label and its layout item are
    // deleted separately. Taking index 0 each time empties the layout until null ends the loop.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    for (const auto& name : names) {
        auto* line = new QLabel(qs(name), &holder);
        line->setTextFormat(Qt::PlainText);
        line->setFont(fixedFont(line->font(), 0.85));
        layout->addWidget(line);
    }
}

// Names at most the first three visible samples, in list order. An empty list gives no names.
std::vector<std::string> listedPreview(AppModel& model, const std::string& templateText) {
    auto& data = area<LibraryDataCoordinator>(model);
    const SampleRowList list(data.visibleRows(), data.sampleByID());
    std::vector<std::string> names;
    for (std::int64_t i = 0; i < std::min<std::int64_t>(3, list.size()); ++i)
        names.push_back(ExportNaming::fileName(templateText, list[i], i + 1, list.size()));
    return names;
}

// Starts closed, with the lines already built, so opening it just changes visibility.
QWidget* details(const std::vector<std::string>& lines, QWidget* parent) {
    auto* holder = new QWidget(parent);
    holder->setObjectName(QStringLiteral("skipDetails"));
    auto* column = new QVBoxLayout(holder);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(2);
    auto* toggle = new QToolButton(holder);
    toggle->setText(QStringLiteral("Details"));
    toggle->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    toggle->setArrowType(Qt::RightArrow);
    toggle->setAutoRaise(true);
    toggle->setFont(captionFont(toggle->font()));
    column->addWidget(toggle);
    auto* body = new QWidget(holder);
    auto* bodyColumn = new QVBoxLayout(body);
    bodyColumn->setContentsMargins(0, 4, 0, 0);
    bodyColumn->setSpacing(2);
    for (const auto& line : lines) bodyColumn->addWidget(caption(line, "skipLine", body));
    // Hidden explicitly, so that showing the holder later does not reveal the lines.
    body->setVisible(false);
    column->addWidget(body);
    // A click means the holder is on screen, so isVisible() reflects the body's own state. The
    // arrow is set after the switch and so shows the new state.
    QObject::connect(toggle, &QToolButton::clicked, holder, [toggle, body] {
        body->setVisible(!body->isVisible());
        toggle->setArrowType(body->isVisible() ? Qt::DownArrow : Qt::RightArrow);
    });
    return holder;
}

}  // namespace velk::PackSheetParts
