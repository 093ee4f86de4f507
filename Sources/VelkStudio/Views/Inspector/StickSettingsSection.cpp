// The card's own settings of a sample on a connected drive: read from the
// file off the main queue, shown as a grid by group.

#include "VelkStudio/Views/Inspector/StickSettingsSection.hpp"

#include <QGridLayout>
#include <QLabel>
#include <QPointer>
#include <QProgressBar>
#include <QVBoxLayout>
#include <QWidget>

#include "VelkCore/Support/Concurrency/Job.hpp"
#include "VelkStudio/Views/Inspector/InspectorWidgets.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"

namespace velk {

namespace DS = DeviceSettings;
using InspectorWidgets::caption;
using InspectorWidgets::qs;

namespace {

const QColor stickWarningOrange(0xE0, 0x7B, 0x00);

}  // namespace

// The result is a value in either case, so a finished read fills the reading and the spinner stops
// even when there is nothing to show.
SampleSettingsReading StickSettingsSection::readFile(const DeviceProfile& device, const std::filesystem::path& file) {
    // A profile without settings, and a file that cannot be read, hold none.
    return device.readSampleSettings(file).value_or(SampleSettingsReading::noSettings());
}

// Holds the request (sample id, file, device), its result and the widgets. What is shown is
// derived from these in render() alone, so a change of state has to be followed by a call to it.
struct StickSettingsSection::Impl {
    MainQueue& queue;
    Reader reader;
    Job<SampleSettingsReading> read;
    std::optional<std::int64_t> sampleID;
    std::filesystem::path file;
    DeviceProfile device;
    // Empty until a read has delivered its result, and emptied again when the next one starts.
    std::optional<SampleSettingsReading> reading;
    Shown shown;

    // The parent widget may delete the root first. The guarded pointer then turns null, while the
    // plain pointers below would dangle, as they point to children of the root.
    QPointer<QWidget> root;
    QLabel* title = nullptr;
    QProgressBar* spinner = nullptr;
    QLabel* line = nullptr;
    QWidget* grid = nullptr;

    Impl(MainQueue& queue, Reader reader) : queue(queue), reader(std::move(reader)) {}

    void build(QWidget* parent) {
        root = new QWidget(parent);
        root->setObjectName(QStringLiteral("stickSettings"));
        auto* column = new QVBoxLayout(root);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(6);
        title = InspectorWidgets::heading("", root);
        title->setTextFormat(Qt::PlainText);
        column->addWidget(title);
        spinner = new QProgressBar(root);
        spinner->setRange(0, 0);  // busy
        spinner->setTextVisible(false);
        spinner->setFixedSize(48, 8);
        column->addWidget(spinner);
        line = InspectorWidgets::plainLabel(root);
        line->setWordWrap(true);
        line->setTextInteractionFlags(Qt::TextSelectableByMouse);
        caption(line);
        column->addWidget(line);
        grid = new QWidget(root);
        new QVBoxLayout(grid);
        grid->layout()->setContentsMargins(0, 0, 0, 0);
        grid->layout()->setSpacing(4);
        column->addWidget(grid);
    }

    // The old reading is dropped and drawn away before the new read begins, so the previous
    // sample's values never stand under the new title.
    void start(const SampleRecord& sample, const DeviceProfile& shownDevice) {
        sampleID = sample.id;
        file = sample.url();
        device = shownDevice;
        reading.reset();
        render();
        // The captures copy the reader, device and file under the members' names, so the work uses
        // its own copies even if a later call changes the members.
        read.start(
                queue, [reader = reader, device = device, file = file](const TaskHandle&) { return reader(device, file); },
                [this](SampleSettingsReading result) {
                    reading = std::move(result);
                    render();
                });
    }

    void clearGrid() {
        // Deleting a layout item does not delete its widget, so both are deleted. The cells of a
        // group go with the block that is their parent.
        while (QLayoutItem* item = grid->layout()->takeAt(0)) {
            delete item->widget();
            delete item;
        }
    }

    void render() {
        // Starts from the waiting state. With no reading yet, the title and spinner are all that
        // shows: no line and no groups.
        shown = Shown{DS::cardSectionTitle(device.shortName), !reading.has_value(), std::nullopt, false, {}};
        if (reading) {
            // A message from the read comes first and is shown as a warning, then the values as
            // groups, and otherwise a line saying there are no settings. The line and the groups
            // are therefore never filled together.
            if (const auto* message = reading->message()) {
                shown.line = *message;
                shown.lineIsWarning = true;
            } else if (const auto* values = reading->reading()) {
                shown.groups = DS::cardGroups(device.settingsSpec(), values->values);
            } else {
                shown.line = DS::noSettingsLine(device.shortName);
            }
        }
        title->setText(qs(shown.title));
        spinner->setVisible(shown.spinner);
        line->setVisible(shown.line.has_value());
        line->setText(qs(shown.line.value_or("")));
        // The colours start from the root's palette, not the line's own, which may still hold the
        // orange of an earlier warning and would pass it on to the faded text.
        QPalette palette = root->palette();
        QColor faded = root->palette().color(QPalette::WindowText);
        faded.setAlphaF(0.55f);
        palette.setColor(QPalette::WindowText, shown.lineIsWarning ? stickWarningOrange : faded);
        line->setPalette(palette);
        clearGrid();
        for (const auto& group : shown.groups) renderGroup(group);
        grid->setVisible(!shown.groups.empty());
    }

    // Adds two widgets to the grid's column, the group title and a block with its own cell layout,
    // so column widths are worked out separately for each group.
    void renderGroup(const DS::CardGroup& group) {
        auto* groupTitle = secondaryLabel(qs(group.title), grid);
        QFont font = groupTitle->font();
        font.setBold(true);
        groupTitle->setFont(font);
        caption(groupTitle);
        groupTitle->setContentsMargins(0, 2, 0, 0);
        grid->layout()->addWidget(groupTitle);
        auto* block = new QWidget(grid);
        auto* cells = new QGridLayout(block);
        cells->setContentsMargins(0, 0, 0, 0);
        cells->setHorizontalSpacing(14);
        cells->setVerticalSpacing(2);
        int at = 0;
        for (const auto& row : group.rows) {
            auto* name = secondaryLabel(qs(row.title), block);
            // A value left at its default looks as muted as its name, so settings that were
            // changed stand out in the plain style.
            auto* value = row.isDefault ? secondaryLabel(qs(row.text), block) : InspectorWidgets::plainLabel(block);
            if (!row.isDefault) value->setText(qs(row.text));
            for (QLabel* cell : {name, value}) {
                caption(cell);
                cell->setToolTip(qs(row.help));
                // Name and value share one object name: a row with the id "gain" gives two labels
                // called "stickSetting.gain".
                cell->setObjectName(qs("stickSetting." + row.id));
            }
            cells->addWidget(name, at, 0, Qt::AlignLeft);
            cells->addWidget(value, at, 1, Qt::AlignLeft);
            ++at;
        }
        // The empty third column takes the spare width, which keeps the values close to their
        // names on the left.
        cells->setColumnStretch(2, 1);
        grid->layout()->addWidget(block);
    }
};

StickSettingsSection::StickSettingsSection(MainQueue& queue, QWidget* parent, Reader reader)
    : impl_(std::make_unique<Impl>(queue, std::move(reader))) {
    impl_->build(parent);
}

StickSettingsSection::~StickSettingsSection() {
    // The read captures copies only, but its result must not land here.
    impl_->read.cancel();
    // Deleting the root also takes it out of its parent, so it is not deleted twice. If the parent
    // has already deleted it, the pointer is null and this does nothing.
    delete impl_->root.data();
}

QWidget* StickSettingsSection::widget() const { return impl_->root; }

void StickSettingsSection::show(const SampleRecord& sample, const DeviceProfile& device) {
    // The same sample, device and path keep the present reading or the read under way, even if the
    // file's content has changed since. A different path under the same id starts a new read.
    // Before the first call the id is empty and matches nothing.
    if (impl_->sampleID == sample.id && impl_->device == device && impl_->file == sample.url()) return;
    impl_->start(sample, device);
}

const std::optional<SampleSettingsReading>& StickSettingsSection::reading() const { return impl_->reading; }
// Also true before the first sample is shown, since it only asks whether a result is there.
bool StickSettingsSection::isReading() const { return !impl_->reading.has_value(); }
void StickSettingsSection::waitForRead() const { impl_->read.wait(); }
StickSettingsSection::Shown StickSettingsSection::shown() const { return impl_->shown; }

}  // namespace velk
