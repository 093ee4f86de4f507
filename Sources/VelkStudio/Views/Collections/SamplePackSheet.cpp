/*
 * Draws the sheet that exports one collection as a sample pack and redraws it when the state it
 * watches changes. The user's draft (destination, formats and name template) is read from the
 * preferences once, then lives in members that the widgets' handlers update and store. render()
 * copies the collection, the run and the library roots inside a tracked block, and the run's phase
 * decides between form, progress, result and failure. A redraw normally empties the column and
 * builds new widgets, but a running pack whose figures alone moved keeps its widgets and only
 * updates the bar and line. Starting, cancelling, revealing and closing are left to the
 * coordinator, whose effects come back through the watched state.
 */
#include "VelkStudio/Views/Collections/SamplePackSheet.hpp"

#include <QCheckBox>
#include <QComboBox>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QToolButton>
#include <QVBoxLayout>

#include <charconv>
#include <cstddef>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>
#include <vector>

#include "VelkCore/Features/Library/Collections/SamplePackRun.hpp"
#include "VelkCore/Model/Records/CollectionRecord.hpp"
#include "VelkCore/Storage/Store/Areas/Collections/LibraryCollections.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkCore/Support/State/Preferences.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Composition/SamplePacks/SamplePackSheetValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/SamplePacks/SamplePackCoordinator.hpp"
#include "VelkStudio/Views/Collections/CoverPicture.hpp"
#include "VelkStudio/Views/Collections/PackSheetParts.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/RootSheetViews.hpp"

namespace velk {

namespace {

namespace V = SamplePackSheetValues;

// Looks at the path itself without following a link, so a link whose target is gone still counts
// as present. An empty path, a missing entry or a failed lookup, such as one refused for lack of
// permission, gives false.
bool packPathExists(const std::string& path) {
    std::error_code failed;
    // The && order matters: failed is read last, after symlink_status() has had the chance to set
    // it.
    return !path.empty() && std::filesystem::symlink_status(path, failed).type() != std::filesystem::file_type::not_found &&
           !failed;
}

class SamplePackSheetWidget final : public QWidget {
public:
    SamplePackSheetWidget(const SheetContext& context, std::int64_t collectionID, QWidget* parent)
        : QWidget(parent), model_(context.environment.model), queue_(context.queue), collectionID_(collectionID) {
        setObjectName(QStringLiteral("samplePackSheet"));
        setFixedWidth(V::width);
        column_ = new QVBoxLayout(this);
        column_->setContentsMargins(16, 16, 16, 16);
        column_->setSpacing(12);
        // prepare() must come first, because render() draws from the destination, formats and
        // template it loads.
        prepare();
        render();
    }
    // The change handler captures this, so the tracking is ended before the members it would use
    // go away.
    ~SamplePackSheetWidget() override { observation_.cancel(); }

private:
    Preferences& preferences() { return area<Preferences>(model_); }
    SamplePackCoordinator& packs() { return area<SamplePackCoordinator>(model_); }

    // Fills the draft from the preferences, with a default for each value not stored yet. It runs
    // once, so later changes to these preferences from elsewhere do not reach an open sheet.
    void prepare() {
        destination_ = V::preparedDestination(preferences().string(V::destinationKey), area<AppPlatform>(model_).musicFolder());
        // With nothing stored, the default format's own id goes through the same parser as a
        // stored list.
        formats_ = V::restoredFormats(preferences().string(V::formatsKey).value_or(V::defaultFormat().id()));
        templateText_ = preferences().string(V::templateKey).value_or("{name}");
        // Writes the restored list back in its chosenFormats() form. A list that comes down to the
        // single default format is left alone, so opening the sheet for the first time stores no
        // formats.
        if (V::chosenFormats(formats_) != std::vector<PackFormat>{V::defaultFormat()}) storeFormats();
    }

    void storeFormats() { preferences().set(V::formatsKey, V::storedFormats(V::chosenFormats(formats_))); }

    // Compares the chosen form of the old and new lists, so the preference is written only when
    // that form changes. The redraw happens either way, because the rows must show the edited
    // list.
    void setFormats(std::vector<PackFormat> formats) {
        const bool changed = V::chosenFormats(formats) != V::chosenFormats(formats_);
        // The assignment has to stand between the comparison and storeFormats(): the first needs
        // the old list, the second reads the new one from formats_.
        formats_ = std::move(formats);
        if (changed) storeFormats();
        render();
    }

    // The root's name and the cover follow the destination, the name and
    // the cover's stamp, never each drawing.
    void refreshDerived(const CollectionRecord& record) {
        if (derivedFor_ && derivedFor_->destination == destination_ && derivedFor_->name == record.name &&
            derivedFor_->coverUpdated == record.coverUpdated)
            return;
        // The key is recorded before the cover is read, so a cover that fails to load is not tried
        // again until the destination, the name or the stamp changes.
        derivedFor_ = Derived{destination_, record.name, record.coverUpdated};
        rootName_ = V::rootName(record.name, destination_);
        // Dropped first, so a collection whose cover was removed does not go on showing the old
        // picture.
        cover_ = QImage();
        if (LibraryStore* store = area<AppServices>(model_).store.get()) {
            try {
                if (const auto stored = store->collections().collectionCover(record.id))
                    cover_ = CoverPicture::decoded(stored->image);
            } catch (const Error&) {
                cover_ = QImage();  // no cover is drawn
            }
        }
    }

    void clear() { emptyLayout(*column_); }
    // Widgets go later: the button whose click rebuilds the sheet is still
    // in its handler. A nested layout is its own item.
    static void emptyLayout(QLayout& layout) {
        // takeAt() hands the item over to the caller, hence the delete below. The rest move up
        // after each call, so index 0 is right until the layout is empty.
        while (QLayoutItem* item = layout.takeAt(0)) {
            if (QWidget* widget = item->widget()) {
                // Hidden at once, so its shortcut never competes with its replacement's.
                widget->hide();
                widget->deleteLater();
            }
            // Deleting a layout leaves the widgets it arranged alive as children of the sheet.
            // They are hidden and scheduled here, before the layout goes.
            if (QLayout* inner = item->layout()) emptyLayout(*inner);
            delete item;
        }
    }

    // Runs at construction, after each observed change and after most edits to the draft. The
    // tracked block only copies values out; the store reads and widget building come after it, so
    // they add nothing to what is watched. Assigning observation_ replaces the tracking of the
    // previous run.
    void render() {
        CollectionRecord record;
        SamplePackRun run;
        std::vector<std::string> roots;
        std::int64_t subCount = 0;
        observation_ = Observation::track(
            [&] {
                const CollectionsState& state = area<CollectionsState>(model_);
                // A collection that is not found leaves a default record, so the sheet still draws
                // instead of failing.
                record = state.collection(collectionID_).value_or(CollectionRecord{});
                run = state.samplePackRun();
                subCount = state.subCollectionCount(collectionID_);
                for (const auto& root : area<LibraryDataCoordinator>(model_).roots()) roots.push_back(root.path);
            },
            [this] { render(); }, queue_);
        // Must precede the heading and the form, which use cover_ and rootName_.
        refreshDerived(record);
        // The collection's own count, as opposed to the total. With sub-collections it is taken
        // from the stored member list; a missing store or a failed read keeps the record's figure.
        std::int64_t own = record.ownCount;
        if (subCount > 0)
            if (LibraryStore* store = area<AppServices>(model_).store.get()) {
                try {
                    own = static_cast<std::int64_t>(store->collections().collectionMembers(record.id).size());
                } catch (const Error&) {
                    own = record.ownCount;
                }
            }
        // Progress comes up to ten times a second: it moves the bar and the
        // line it drew, so a press on Cancel keeps its button until the release.
        Shape shape{record, roots, subCount, own, run.phase.index(), run.progress().has_value(),
                    destination_, formats_, advanced_, didCancel_};
        // Going from 41 to 42 percent leaves the shape equal, so only the figures move. The first
        // figures of a run flip hasProgress from false to true, which forces a rebuild that adds
        // the line; the end of the run changes the phase index and rebuilds too.
        if (shape_ == shape && run.isRunning() && progressBar_) {
            showProgress(run);
            return;
        }
        shape_ = std::move(shape);
        // clear() is about to schedule these two for deletion, and not each branch below makes new
        // ones. A pointer left behind would pass the progressBar_ test above on a later run.
        progressBar_ = nullptr;
        progressLine_ = nullptr;
        clear();
        column_->addLayout(PackSheetParts::heading(cover_, "Export Sample Pack",
                                                   V::subtitle(record.name, record.count, own, subCount), this));
        const bool running = run.isRunning();
        if (const auto report = run.finishedReport()) {
            column_->addLayout(done(*report));
        } else if (const auto failure = run.failure()) {
            column_->addLayout(failed(*failure));
        } else {
            // While a pack is being written the form stays in view with its controls disabled, and
            // the progress block takes the footer's place.
            column_->addLayout(form(record, roots, running));
            if (running) column_->addLayout(progress(run));
            else column_->addLayout(footer(record));
        }
    }

    QLayout* form(const CollectionRecord& record, const std::vector<std::string>& roots, bool running) {
        auto* form = new QVBoxLayout();
        form->setSpacing(10);
        auto* row = new QHBoxLayout();
        row->setSpacing(8);
        row->addWidget(new QLabel(QStringLiteral("Save to"), this));
        const std::string path = V::packPath(destination_, rootName_);
        auto* shown = PackSheetParts::elidedPath(path, "The pack will be saved to " + path, this);
        shown->setObjectName(QStringLiteral("packPath"));
        row->addWidget(shown, 1);
        auto* choose = new QPushButton(QStringLiteral("Choose\u2026"), this);
        choose->setObjectName(QStringLiteral("chooseDestination"));
        // In a dialog a push button is auto-default, so with the focus here Return would press it
        // instead of the export button.
        choose->setAutoDefault(false);
        choose->setEnabled(!running);
        QObject::connect(choose, &QPushButton::clicked, this, [this] { chooseDestination(); });
        row->addWidget(choose);
        form->addLayout(row);
        auto* summary = new QLabel(qs(V::formatSummary(V::chosenFormats(formats_))), this);
        summary->setObjectName(QStringLiteral("formatSummary"));
        // Plain text keeps Qt from reading a text that happens to look like HTML as markup.
        summary->setTextFormat(Qt::PlainText);
        form->addWidget(summary);
        // At most one note explains a changed name: the reserved one wins over the renamed one,
        // and both use the same object name. The numbered note below is independent and can stand
        // beside it.
        const auto renamed = V::reservedNote(record.name, rootName_) ? V::reservedNote(record.name, rootName_)
                                                                     : V::renamedNote(record.name, rootName_);
        if (renamed) form->addWidget(PackSheetParts::caption(*renamed, "renamedNote", this));
        if (const auto numbered = V::numberedNote(record.name, rootName_))
            form->addWidget(PackSheetParts::caption(*numbered, "numberedNote", this));
        // This is a notice and does not block the export; canExport() in the footer is not given
        // the destination.
        if (V::insideLibrary(destination_, roots)) {
            auto* note = PackSheetParts::caption(V::libraryNote(), "libraryNote", this);
            note->setStyleSheet(QStringLiteral("color: #d9822b;"));
            form->addWidget(note);
        }
        auto* disclosure = new QToolButton(this);
        disclosure->setObjectName(QStringLiteral("formatsDisclosure"));
        disclosure->setText(QStringLiteral("Formats and File Names"));
        disclosure->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        disclosure->setArrowType(advanced_ ? Qt::DownArrow : Qt::RightArrow);
        disclosure->setAutoRaise(true);
        disclosure->setEnabled(!running);
        QObject::connect(disclosure, &QToolButton::clicked, this, [this] {
            // The section opens by rebuilding the sheet, and the button is replaced with it, so
            // the open state has to live in advanced_.
            advanced_ = !advanced_;
            render();
        });
        form->addWidget(disclosure);
        // The section is hidden during a run, but advanced_ is kept, so it is open again if the
        // form returns afterwards.
        if (advanced_ && !running) form->addLayout(formats());
        if (const auto empty = V::noSamplesNote(record.name, record.count))
            form->addWidget(PackSheetParts::secondary(*empty, "noSamplesNote", this));
        // didCancel_ is already set between the press on Cancel and the moment the run stops, so
        // the note also waits for the phase to be Idle. exportPack() clears the flag for the next
        // run.
        if (didCancel_ && !running && std::holds_alternative<SamplePackRun::Idle>(area<CollectionsState>(model_).samplePackRun().phase))
            form->addWidget(PackSheetParts::secondary(std::string(V::canceledNote), "canceledNote", this));
        return form;
    }

    QLayout* formats() {
        auto* box = new QVBoxLayout();
        box->setSpacing(8);
        box->setContentsMargins(0, 6, 0, 0);
        // The handlers of a row keep its index. That holds because setFormats() rebuilds the rows
        // after an edit: with three formats, removing index 1 makes the old index 2 the new index
        // 1, in a new row. A single row cannot be removed, so the list does not become empty here.
        for (std::size_t i = 0; i < formats_.size(); ++i) {
            box->addLayout(PackSheetParts::formatRow(
                formats_[i], formats_.size() > 1,
                [this, i](const PackFormat& changed) {
                    // The edit is made on a copy, since setFormats() compares it with the
                    // unchanged formats_.
                    auto formats = formats_;
                    formats[i] = changed;
                    setFormats(std::move(formats));
                },
                [this, i] {
                    auto formats = formats_;
                    formats.erase(formats.begin() + static_cast<std::ptrdiff_t>(i));
                    setFormats(std::move(formats));
                },
                this));
        }
        auto* add = new QPushButton(QStringLiteral("Add Format"), this);
        add->setObjectName(QStringLiteral("addFormat"));
        add->setAutoDefault(false);
        QObject::connect(add, &QPushButton::clicked, this, [this] {
            auto formats = formats_;
            formats.push_back(V::defaultFormat());
            setFormats(std::move(formats));
        });
        auto* addRow = new QHBoxLayout();
        addRow->addWidget(add);
        addRow->addStretch(1);
        box->addLayout(addRow);
        auto* line = new QFrame(this);
        line->setFrameShape(QFrame::HLine);
        line->setFrameShadow(QFrame::Sunken);
        box->addWidget(line);
        auto* names = new FileNameSection(this);
        names->setObjectName(QStringLiteral("fileNames"));
        // Set before onChange is attached, so putting the stored template in the field cannot
        // count as an edit.
        names->setTemplate(templateText_);
        auto* preview = new QVBoxLayout();
        preview->setSpacing(2);
        auto* previewHolder = new QWidget(this);
        previewHolder->setObjectName(QStringLiteral("namePreview"));
        previewHolder->setLayout(preview);
        // Typing refills the preview holder and does not call render(), which would replace the
        // very field being typed in and lose its focus. The holder is captured by pointer; it is
        // built and cleared together with the field.
        names->onChange = [this, previewHolder](const std::string& text) {
            templateText_ = text;
            preferences().set(V::templateKey, text);
            PackSheetParts::fillPreview(*previewHolder, PackSheetParts::listedPreview(model_, text));
        };
        box->addWidget(names);
        box->addWidget(previewHolder);
        // The first fill, for the stored template; later ones come from onChange.
        PackSheetParts::fillPreview(*previewHolder, PackSheetParts::listedPreview(model_, templateText_));
        return box;
    }

    QLayout* footer(const CollectionRecord& record) {
        auto* row = new QHBoxLayout();
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setObjectName(QStringLiteral("cancelPack"));
        // Escape is the dialog's own dismissal, which closes the sheet the same way.
        cancel->setAutoDefault(false);
        QObject::connect(cancel, &QPushButton::clicked, this, [this] { packs().closeSamplePack(); });
        auto* start = new QPushButton(qs(V::exportTitle(record.count)), this);
        start->setObjectName(QStringLiteral("exportPack"));
        start->setDefault(true);
        // Judged on the same chosen list that exportPack() passes on, not on the rows as drawn.
        start->setEnabled(V::canExport(record.count, V::chosenFormats(formats_)));
        QObject::connect(start, &QPushButton::clicked, this, [this] { exportPack(); });
        row->addWidget(cancel);
        row->addStretch(1);
        row->addWidget(start);
        return row;
    }

    QLayout* progress(const SamplePackRun& run) {
        auto* block = new QVBoxLayout();
        block->setSpacing(8);
        const auto shown = run.progress();
        progressBar_ = new QProgressBar(this);
        progressBar_->setObjectName(QStringLiteral("packProgress"));
        progressBar_->setTextVisible(false);
        block->addWidget(progressBar_);
        // Before the run has figures there is only a bar and no line, so progressLine_ stays null.
        if (shown) {
            progressLine_ = new QLabel(this);
            progressLine_->setObjectName(QStringLiteral("progressLine"));
            progressLine_->setTextFormat(Qt::PlainText);
            block->addWidget(progressLine_);
        }
        // Needs progressBar_, and the line if there is one, to be set by now.
        showProgress(run);
        auto* row = new QHBoxLayout();
        row->addStretch(1);
        auto* cancel = new QPushButton(QStringLiteral("Cancel"), this);
        cancel->setObjectName(QStringLiteral("cancelRun"));
        // Shortcuts are matched before the key press is delivered, so during a run Escape stops
        // the run instead of reaching the dialog and dismissing it.
        cancel->setShortcut(QKeySequence(Qt::Key_Escape));
        QObject::connect(cancel, &QPushButton::clicked, this, [this] {
            didCancel_ = true;
            // The run may have ended since this button was drawn, so the state is asked again
            // before cancelling.
            if (area<CollectionsState>(model_).samplePackRun().isRunning()) packs().cancelSamplePack();
        });
        row->addWidget(cancel);
        block->addLayout(row);
        return block;
    }

    // Expects progressBar_ to be set; the line is optional.
    void showProgress(const SamplePackRun& run) {
        const auto shown = run.progress();
        if (shown) {
            progressBar_->setRange(0, 1000);
            // The bar has 1000 steps and the cast cuts off the rest: a fraction of 0.4567 gives
            // 456.
            progressBar_->setValue(static_cast<int>(shown->fraction() * 1000));
        } else {
            // An empty range from 0 to 0 makes Qt draw a busy bar, used until the run can tell how
            // far it is.
            progressBar_->setRange(0, 0);
        }
        if (shown && progressLine_) progressLine_->setText(qs(V::progressLine(*shown)));
    }

    QLayout* done(const SamplePackReport& report) {
        auto* block = new QVBoxLayout();
        block->setSpacing(10);
        auto* title = new QLabel(qs(V::resultTitle(report)), this);
        title->setObjectName(QStringLiteral("resultTitle"));
        title->setTextFormat(Qt::PlainText);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        title->setWordWrap(true);
        block->addWidget(title);
        block->addWidget(PackSheetParts::secondary(V::resultFormats(report), "resultFormats", this));
        if (const auto held = V::heldBackLine(report.heldBack))
            block->addWidget(PackSheetParts::secondary(*held, "heldBack", this));
        // The folded list of reasons is added together with its summary line, so a pack without
        // that line gets no disclosure either.
        if (const auto skips = V::skipsLine(report.skips.size())) {
            block->addWidget(PackSheetParts::secondary(*skips, "skipsLine", this));
            std::vector<std::string> lines;
            for (const auto& skip : report.skips) lines.push_back(V::skipLine(skip));
            block->addWidget(PackSheetParts::details(lines, this));
        }
        auto* row = new QHBoxLayout();
        auto* reveal = new QPushButton(QStringLiteral("Show in File Manager"), this);
        reveal->setObjectName(QStringLiteral("revealPack"));
        reveal->setAutoDefault(false);
        // Leaves the sheet open; Done is what closes it.
        QObject::connect(reveal, &QPushButton::clicked, this, [this] { packs().revealSamplePack(); });
        auto* close = new QPushButton(QStringLiteral("Done"), this);
        close->setObjectName(QStringLiteral("donePack"));
        close->setDefault(true);
        QObject::connect(close, &QPushButton::clicked, this, [this] { packs().closeSamplePack(); });
        row->addWidget(reveal);
        row->addStretch(1);
        row->addWidget(close);
        block->addLayout(row);
        return block;
    }

    QLayout* failed(const std::string& message) {
        auto* block = new QVBoxLayout();
        block->setSpacing(10);
        auto* text = new QLabel(qs(message), this);
        text->setObjectName(QStringLiteral("failureMessage"));
        text->setTextFormat(Qt::PlainText);
        text->setWordWrap(true);
        text->setStyleSheet(QStringLiteral("color: #d12f2f;"));
        block->addWidget(text);
        auto* row = new QHBoxLayout();
        auto* close = new QPushButton(QStringLiteral("Done"), this);
        close->setObjectName(QStringLiteral("donePack"));
        close->setAutoDefault(false);
        QObject::connect(close, &QPushButton::clicked, this, [this] { packs().closeSamplePack(); });
        auto* again = new QPushButton(QStringLiteral("Try Again"), this);
        again->setObjectName(QStringLiteral("tryAgain"));
        again->setDefault(true);
        // Retries with the draft still held in the members. The form is not drawn in this phase,
        // so if the folder has gone, the chooser that exportPack() opens is the way to name
        // another.
        QObject::connect(again, &QPushButton::clicked, this, [this] { exportPack(); });
        row->addWidget(close);
        row->addStretch(1);
        row->addWidget(again);
        block->addLayout(row);
        return block;
    }

    // A dismissed panel leaves the destination as it was. A new one is stored at once, and
    // render() then works out the root name again, because the destination is part of its key.
    void chooseDestination() {
        FolderPanel panel;
        panel.prompt = std::string(SamplePackCoordinator::packFolderPrompt);
        panel.message = std::string(SamplePackCoordinator::packFolderMessage);
        panel.canCreateFolders = true;
        // A folder that is gone is not offered as the starting place; the panel then opens
        // wherever it does by itself.
        if (packPathExists(destination_)) panel.directory = destination_;
        const auto chosen = area<AppPlatform>(model_).runFolderPanel(panel);
        if (!chosen || chosen->empty()) return;
        destination_ = *chosen;
        preferences().set(V::destinationKey, destination_);
        render();
    }

    // Without an existing destination this only opens the chooser. Picking a folder there does not
    // start the export, so the user presses the button again.
    void exportPack() {
        if (!packPathExists(destination_)) {
            chooseDestination();
            return;
        }
        didCancel_ = false;
        auto chosen = V::chosenFormats(formats_);
        // The coordinator is not handed an empty list; the default format stands in, and it is
        // also what gets stored.
        if (chosen.empty()) chosen = {V::defaultFormat()};
        preferences().set(V::formatsKey, V::storedFormats(chosen));
        preferences().set(V::destinationKey, destination_);
        packs().startSamplePack(chosen, templateText_, std::filesystem::path(destination_));
        render();
    }

    // What the sheet's widgets were built from; progress figures are not part of it.
    struct Shape {
        CollectionRecord record;
        std::vector<std::string> roots;
        std::int64_t subCount = 0;
        std::int64_t own = 0;
        // The index of the phase's alternative: moving to another phase changes it, new figures
        // within the same phase do not.
        std::size_t phase = 0;
        bool hasProgress = false;
        std::string destination;
        std::vector<PackFormat> formats;
        bool advanced = false;
        bool didCancel = false;
        // Defaulted, so a new field joins the comparison by itself. render() fills the struct by
        // position, so the order there must match.
        bool operator==(const Shape&) const = default;
    };

    // The inputs rootName_ and cover_ were last worked out from. derivedFor_ is empty until the
    // first render, which forces the first calculation.
    struct Derived {
        std::string destination;
        std::string name;
        std::optional<double> coverUpdated;
    };

    AppModel& model_;
    MainQueue& queue_;
    std::int64_t collectionID_;
    Observation observation_;
    QVBoxLayout* column_ = nullptr;
    std::string destination_;
    // The rows as drawn; what is compared, stored and exported is chosenFormats() of this list.
    std::vector<PackFormat> formats_;
    std::string templateText_;
    bool advanced_ = false;
    bool didCancel_ = false;
    std::optional<Derived> derivedFor_;
    std::optional<Shape> shape_;
    // Set only while a running pack's block is on view, and owned by the sheet as child widgets.
    QProgressBar* progressBar_ = nullptr;
    QLabel* progressLine_ = nullptr;
    std::string rootName_;
    QImage cover_;
};

}  // namespace

// The collection comes from the state's target or, failing that, from the digits at the start of
// the sheet's identity: "12" gives 12. Text that does not start with a number, or one too large,
// leaves the id at 0.
QWidget* makeSamplePackSheet(const SheetContext& context, QWidget* parent) {
    std::int64_t id = 0;
    if (const auto target = context.environment.collections.samplePackTarget()) {
        id = *target;
    } else {
        const char* end = context.identity.data() + context.identity.size();
        std::from_chars(context.identity.data(), end, id);
    }
    return new SamplePackSheetWidget(context, id, parent);
}

}  // namespace velk
