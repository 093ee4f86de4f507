// The export sheet: everything it shows follows from the chosen ids, the
// records, the editor's trims and four stored settings.
#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/SamplePacks/ExportSheetValues.hpp"
#include "VelkStudio/Composition/SamplePacks/SamplePackSheetValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/SamplePacks/SamplePackCoordinator.hpp"
#include "VelkStudio/Coordination/SamplePacks/SamplePackCoordinator.hpp"
#include "VelkStudio/Views/Collections/PackSheetParts.hpp"
#include "VelkStudio/Views/Collections/SamplePackSheet.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/RootSheetViews.hpp"

namespace velk {

namespace {

namespace E = ExportSheetValues;

// Reads the settings and records once, when it is built, and does not follow later changes to
// them. Each control writes its setting back as soon as it changes, so Cancel drops the export but
// keeps the new settings.
class ExportSheetWidget final : public QWidget {
public:
    ExportSheetWidget(const SheetContext& context, QWidget* parent)
        : QWidget(parent), model_(context.environment.model), dismiss_(context.dismiss) {
        setObjectName(QStringLiteral("exportSheet"));
        setFixedWidth(E::width);
        Preferences& preferences = area<Preferences>(model_);
        templateText_ = preferences.string(SamplePackSheetValues::templateKey).value_or("{name}");
        depth_ = E::bitDepthFrom(preferences.string(E::bitDepthKey));
        mono_ = preferences.boolValue(E::monoKey).value_or(false);
        rate_ = preferences.number(E::sampleRateKey).value_or(0);
        // Without chosen ids the list is empty; the sheet still opens, with its folder button
        // disabled.
        ids_ = area<SamplePackCoordinator>(model_).exportIDs().value_or(std::vector<std::int64_t>{});
        const SampleTable& table = area<LibraryDataCoordinator>(model_).sampleByID();
        const EditorState& editor = area<EditorState>(model_);
        std::int64_t edited = 0;
        // An id without a record is left out of records_ but stays in ids_. With five ids and one
        // record missing, the title and preview count four, while the export is handed all five. A
        // trim counts as edited only if something is left after clamping it to the record's
        // duration.
        for (const auto id : ids_)
            if (const SampleRecord* record = table[id]) {
                records_.push_back(*record);
                if (const auto trim = editor.trim(id); trim && trim->clamped(record->duration)) ++edited;
            }

        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(16, 16, 16, 16);
        column->setSpacing(12);
        column->addWidget(makeSheetTitle(E::title(static_cast<std::int64_t>(records_.size())), this));
        if (const auto line = E::editedLine(edited)) column->addWidget(PackSheetParts::caption(*line, "editedLine", this));
        auto* names = new FileNameSection(this);
        names->setObjectName(QStringLiteral("fileNames"));
        names->setTemplate(templateText_);
        // Attached after the stored template is filled in, so that first filling does not come
        // through here. From then on an edit is stored and shown in the preview straight away.
        names->onChange = [this](const std::string& text) {
            templateText_ = text;
            area<Preferences>(model_).set(SamplePackSheetValues::templateKey, text);
            showPreview();
        };
        column->addWidget(names);

        auto* box = new QFrame(this);
        box->setObjectName(QStringLiteral("exportPreview"));
        box->setStyleSheet(QStringLiteral("#exportPreview { background: rgba(128, 128, 128, 0.12); border-radius: 8px; }"));
        auto* boxColumn = new QVBoxLayout(box);
        boxColumn->setContentsMargins(10, 10, 10, 10);
        boxColumn->setSpacing(4);
        auto* previewTitle = new QLabel(QStringLiteral("Preview"), box);
        QFont bold = previewTitle->font();
        bold.setBold(true);
        previewTitle->setFont(bold);
        boxColumn->addWidget(previewTitle);
        preview_ = new QWidget(box);
        preview_->setObjectName(QStringLiteral("previewNames"));
        auto* previewLines = new QVBoxLayout(preview_);
        previewLines->setContentsMargins(0, 0, 0, 0);
        previewLines->setSpacing(4);
        boxColumn->addWidget(preview_);
        // Decided once, because the records stay the same while the sheet is open; only the names
        // above it are filled again.
        if (const auto more = E::moreLine(static_cast<std::int64_t>(records_.size())))
            boxColumn->addWidget(PackSheetParts::caption(*more, "moreLine", box));
        column->addWidget(box);
        // Needs preview_ with its layout in place, so it cannot move further up.
        showPreview();

        auto* formatTitle = new QLabel(QStringLiteral("Format"), this);
        formatTitle->setFont(bold);
        column->addWidget(formatTitle);
        auto* controls = new QHBoxLayout();
        controls->setSpacing(14);
        auto* depth = new QComboBox(this);
        depth->setObjectName(QStringLiteral("bitDepthMenu"));
        depth->setAccessibleName(QStringLiteral("Bit depth"));
        depth->addItems({QStringLiteral("Keep"), QStringLiteral("16-bit"), QStringLiteral("24-bit")});
        const auto depthChoice = E::depthChoice(depth_);
        // An index of -1 leaves the box blank when the stored depth has no entry in the menu.
        // depth_ keeps that value until the user picks another.
        depth->setCurrentIndex(depthChoice ? static_cast<int>(*depthChoice) : -1);
        // activated reports only the user's choices, so setting the index above stores nothing.
        // The index goes straight into menuDepths, so the item texts must keep the order of that
        // table: picking "16-bit" takes entry 1.
        QObject::connect(depth, &QComboBox::activated, this, [this](int index) {
            depth_ = E::menuDepths[static_cast<std::size_t>(index)];
            area<Preferences>(model_).set(E::bitDepthKey, std::string(E::bitDepthName(depth_)));
            showFormatNote();
        });
        auto* rate = new QComboBox(this);
        rate->setObjectName(QStringLiteral("rateMenu"));
        rate->setAccessibleName(QStringLiteral("Sample rate"));
        rate->addItems({QStringLiteral("Keep"), QStringLiteral("44.1 kHz"), QStringLiteral("48 kHz")});
        const auto rateChoice = E::rateChoice(rate_);
        rate->setCurrentIndex(rateChoice ? static_cast<int>(*rateChoice) : -1);
        // The same pairing by position holds for menuRates and the three rate texts.
        QObject::connect(rate, &QComboBox::activated, this, [this](int index) {
            rate_ = E::menuRates[static_cast<std::size_t>(index)];
            area<Preferences>(model_).set(E::sampleRateKey, rate_);
            showFormatNote();
        });
        auto* mono = new QCheckBox(QStringLiteral("Mono"), this);
        mono->setObjectName(QStringLiteral("monoBox"));
        mono->setChecked(mono_);
        // toggled also fires for changes made by code, so it is connected after setChecked;
        // otherwise opening the sheet could write the setting.
        QObject::connect(mono, &QCheckBox::toggled, this, [this](bool on) {
            mono_ = on;
            area<Preferences>(model_).set(E::monoKey, on);
            showFormatNote();
        });
        controls->addWidget(new QLabel(QStringLiteral("Bit depth"), this));
        controls->addWidget(depth);
        controls->addWidget(new QLabel(QStringLiteral("Sample rate"), this));
        controls->addWidget(rate);
        controls->addWidget(mono);
        controls->addStretch(1);
        column->addLayout(controls);
        formatNote_ = PackSheetParts::caption(std::string(E::writtenAsWAV), "writtenAsWAV", this);
        column->addWidget(formatNote_);
        showFormatNote();

        auto* buttons = new QHBoxLayout();
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setObjectName(QStringLiteral("cancelExport"));
        // Keeps Return for the default button when the focus is on Cancel.
        cancel->setAutoDefault(false);
        // This is a plain widget without a dialog's own Escape handling, so the key is bound here.
        cancel->setShortcut(QKeySequence(Qt::Key_Escape));
        QObject::connect(cancel, &QPushButton::clicked, this, [this] {
            if (dismiss_) dismiss_();
        });
        auto* choose = new QPushButton(QStringLiteral("Choose Folder\u2026"), this);
        choose->setObjectName(QStringLiteral("chooseFolder"));
        choose->setDefault(true);
        // Decided once, since records_ does not change after construction.
        choose->setEnabled(!records_.empty());
        QObject::connect(choose, &QPushButton::clicked, this, [this] { chooseFolder(); });
        buttons->addWidget(cancel);
        buttons->addStretch(1);
        buttons->addWidget(choose);
        column->addLayout(buttons);
    }

private:
    // Builds the names anew from the current template and all found records; called once at the
    // start and after each edit of the template.
    void showPreview() {
        PackSheetParts::fillPreview(*preview_, E::previewNames(templateText_, records_));
    }
    // Depends on depth, channels and rate together, so each of the three controls calls it after
    // updating its own field.
    void showFormatNote() { formatNote_->setVisible(E::showsWrittenAsWAV(E::format(depth_, mono_, rate_))); }

    // The sheet goes first; the export works from what was read before.
    void chooseFolder() {
        // Everything needed is copied to locals, because dismiss() may destroy this sheet, and no
        // member can be used after that. The function itself is copied too, so it does not vanish
        // during its own call.
        AppModel& model = model_;
        const auto ids = ids_;
        const std::string templateText = templateText_;
        const ExportFormat format = E::format(depth_, mono_, rate_);
        const auto dismiss = dismiss_;
        if (dismiss) dismiss();
        area<SamplePackCoordinator>(model).exportSamples(ids, templateText, format);
    }

    AppModel& model_;
    std::function<void()> dismiss_;
    // The ids as chosen, handed to the export. records_ holds only those found in the table and
    // serves the title, the preview and the button.
    std::vector<std::int64_t> ids_;
    std::vector<SampleRecord> records_;
    std::string templateText_;
    ExportFormat::BitDepth depth_ = ExportFormat::BitDepth::keep;
    bool mono_ = false;
    double rate_ = 0;
    QWidget* preview_ = nullptr;
    QLabel* formatNote_ = nullptr;
};

}  // namespace

// The sheet belongs to the parent. The context is needed only during this call, but the model it
// refers to must outlive the sheet.
QWidget* makeExportSheet(const SheetContext& context, QWidget* parent) { return new ExportSheetWidget(context, parent); }

}  // namespace velk
