/*
 * Draws a field recording's sounds, place and species in one view and its noise reduction in
 * another. In both, show stores the sample and render reads the model inside Observation::track,
 * which calls render again through the queue when something it read changes. The sections view
 * throws its content away and rebuilds it, but only if the loads or the drawn values changed. The
 * noise view builds its widgets once and apply sets them to the latest values. Clicks go to the
 * coordinators or to the shared sections_ object, with the sample current at that moment or, for
 * context menus, at their opening.
 */
#include "VelkStudio/Views/Inspector/FieldSectionViews.hpp"

#include <algorithm>
#include <cmath>
#include <optional>
#include <vector>

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QSlider>
#include <QToolButton>
#include <QVBoxLayout>

#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/State/Library/FieldState.hpp"
#include "VelkCore/State/Library/IndexingState.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/Format.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Composition/AppPlatform.hpp"
#include "VelkStudio/Coordination/Core/ModelState.hpp"
#include "VelkStudio/Coordination/NoiseReduction/NoiseReductionCoordinator.hpp"
#include "VelkStudio/Views/SymbolIcons.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/Places/LocationPicker.hpp"
#include "VelkStudio/Coordination/TimelineTags/TimelineTagCoordinator.hpp"
#include "VelkStudio/Coordination/Playback/PlaybackCoordinator.hpp"

namespace velk {

namespace {

// The slider's steps: thousandths of the amount.
constexpr int sliderScale = 1000;
constexpr int previewHeight = 140;
constexpr int sectionSpacing = 6;

QLabel* sectionTitle(const QString& text, QWidget* parent) {
    auto* label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Scales the font it is given, so a second call shrinks the text further: 10 points become 8.5,
// then about 7.2. The font must be sized in points, as pointSizeF is -1 for one sized in pixels.
QFont chipCaption(QFont font, double scale = 0.85) {
    font.setPointSizeF(font.pointSizeF() * scale);
    return font;
}

// A context menu of a widget inside the rebuilt content. It never blocks:
// a render while it is open may delete the widget, which then takes the
// menu with it, and the menu deletes itself once closed.
QMenu* contextMenuOf(QWidget* owner) {
    auto* menu = new QMenu(owner);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    return menu;
}

QToolButton* chipButton(const QString& title, QWidget* parent) {
    auto* chip = new QToolButton(parent);
    chip->setText(title);
    chip->setFont(chipCaption(chip->font(), 0.8));
    chip->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
    return chip;
}

// The chips of one row, wrapped a few to a line, then the more or fewer button.
QWidget* chipRows(QWidget* parent, int shown, const std::function<QToolButton*(int, QWidget*)>& chip,
                  const TimestampChips::Layout& layout, const std::function<void()>& toggle) {
    // Cells are counted through from left to right. With 8 chips shown, chips 0 to 5 fill the
    // first line, 6 and 7 start the second, and the button takes cell 8, the third place of that
    // line.
    constexpr int perLine = 6;
    auto* box = new QWidget(parent);
    auto* grid = new QGridLayout(box);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(4);
    int at = 0;
    for (; at < shown; ++at) grid->addWidget(chip(at, box), at / perLine, at % perLine);
    if (layout.button != TimestampChips::Layout::Button::none) {
        QToolButton* button = chipButton(qs(layout.title), box);
        button->setToolTip(qs(layout.help));
        button->setAccessibleName(qs(layout.help));
        if (layout.button == TimestampChips::Layout::Button::fewer) button->setAutoRaise(true);
        // The lambda keeps its own copy of toggle, because the reference passed in does not
        // outlast this call.
        QObject::connect(button, &QToolButton::clicked, box, [toggle] { toggle(); });
        grid->addWidget(button, at / perLine, at % perLine);
    }
    // The empty column after the last chip takes the spare width, so the chips stay together at
    // the leading edge.
    grid->setColumnStretch(perLine, 1);
    return box;
}

// The shown `View` named `name` under `root`. By name: these widgets carry
// no meta-object of their own to cast with.
template <typename View>
View* visibleFieldView(QWidget* root, const QString& name) {
    // With no root there is nothing to search. isVisibleTo asks whether the view would show if
    // root did, so a hidden section is passed over while a root that is not on screen itself still
    // gives a result.
    if (!root) return nullptr;
    for (QWidget* widget : root->findChildren<QWidget*>(name))
        if (auto* view = dynamic_cast<View*>(widget); view && view->isVisibleTo(root)) return view;
    return nullptr;
}

}  // namespace

// ---- PlacePreviewMap ---------------------------------------------------------

PlacePreviewMap::PlacePreviewMap(QWidget* parent) : QWidget(parent) {
    setFixedHeight(previewHeight);
    setMinimumWidth(120);
    setCursor(Qt::PointingHandCursor);
    setToolTip(qs(FieldPlace::openInMaps));
    setAccessibleName(qs(FieldPlace::openInMaps));
}

// own tells a place set for this sample from the library's, and picks the colour of the marker.
// update schedules the repaint.
void PlacePreviewMap::setPoint(const GeoPoint& point, bool own) {
    point_ = point;
    own_ = own;
    update();
}

void PlacePreviewMap::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    // Half a pixel inward, so the one-pixel border drawn along this shape falls on whole pixels
    // and stays inside the widget.
    const QRectF frame = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    QPainterPath shape;
    shape.addRoundedRect(frame, 6, 6);
    painter.setClipPath(shape);
    painter.fillRect(rect(), QColor(0xe8, 0xec, 0xe4));
    if (point_) {
        // Graticule lines every tenth of a degree, placed by the point, so the
        // picture moves with the place it shows.
        const double span = FieldPlace::previewSpan;
        // The west and north edges lie half a span from the point, which puts the point at the
        // centre of the picture, where the marker is drawn.
        const double west = point_->longitude() - span / 2;
        const double north = point_->latitude() + span / 2;
        painter.setPen(QPen(QColor(0xd0, 0xd6, 0xcc), 1));
        // Starts at the first tenth inside the west edge. With west at 13.37, ceil(133.7) / 10
        // gives 13.4, drawn at 0.03 / span of the width.
        for (double lon = std::ceil(west * 10) / 10; lon < west + span; lon += 0.1) {
            const double x = (lon - west) / span * width();
            painter.drawLine(QPointF(x, 0), QPointF(x, height()));
        }
        // The same from the top down, as y grows southward. With north at 52.58, floor(525.8) / 10
        // gives 52.5, drawn at 0.08 / span of the height.
        for (double lat = std::floor(north * 10) / 10; lat > north - span; lat -= 0.1) {
            const double y = (north - lat) / span * height();
            painter.drawLine(QPointF(0, y), QPointF(width(), y));
        }
        const QPointF centre(width() / 2.0, height() / 2.0);
        const QColor tint = own_ ? QColor(0xe0, 0x1b, 0x24) : QColor(0x8e, 0x8e, 0x93);
        painter.setPen(Qt::NoPen);
        painter.setBrush(tint);
        painter.drawEllipse(centre, 13, 13);
        // Offset by half of the symbol's 16 pixels to centre it on the marker.
        painter.drawPixmap(QPointF(centre.x() - 8, centre.y() - 8), SymbolIcons::pixmap("waveform", Qt::white, 16));
    }
    // The clip runs along the middle of the border line, so it has to go first or the outer half
    // of the border would be cut off.
    painter.setClipping(false);
    painter.setPen(QPen(palette().color(QPalette::Mid), 1));
    painter.setBrush(Qt::NoBrush);
    painter.drawPath(shape);
}

// Acts on the release, so a press can be called off by moving out of the map before letting go.
// Other buttons are ignored, which leaves the right one to the context menu, and an unset onClick
// does nothing.
void PlacePreviewMap::mouseReleaseEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()) && onClick) onClick();
}

// ---- FieldSectionsView -------------------------------------------------------

// What the last rebuild drew beside the loads: a render that changes none
// of it keeps the widgets.
struct FieldSectionsView::Tracking {
    // The values compared between renders. A value that the content shows and that can change
    // without a load belongs in here, or a change to it would leave the old widgets standing.
    struct Drawn {
        FieldPlace::Values place;
        FieldSpecies::Content species = FieldSpecies::Content::nothing;
        bool isIndexing = false;
        std::vector<SoundTag> editorTags;
        bool operator==(const Drawn&) const = default;
    };
    // Replaced on each render, so it follows what the latest one read.
    Observation observation;
    // Empty until the first render, which therefore builds the content whatever it reads.
    std::optional<Drawn> drawn;
};

// The picker is a child of the view and not of the content, so it outlives the rebuilds, including
// the one its own callback asks for.
FieldSectionsView::FieldSectionsView(AppModel& model, MainQueue& queue, QWidget* parent)
    : QWidget(parent), model_(model), queue_(queue), tracking_(std::make_unique<Tracking>()) {
    setObjectName(QStringLiteral("fieldSections"));
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    picker_ = new LocationPicker(area<Preferences>(model_), queue_, this);
}

// Defined here, where Tracking is a complete type, as the unique_ptr needs that to delete it.
FieldSectionsView::~FieldSectionsView() = default;

FieldSectionsView* FieldSectionsView::in(QWidget* root) {
    return visibleFieldView<FieldSectionsView>(root, QStringLiteral("fieldSections"));
}

void FieldSectionsView::show(const SampleRecord& sample) {
    sample_ = sample;
    hasSample_ = true;
    render();
}

// Does nothing before the first show, when there is no sample to read for.
void FieldSectionsView::renderNow() {
    if (hasSample_) render();
}

// Reads inside the first lambda are followed; a change to one of them brings render back through
// the queue. What rebuild reads later is outside the tracking, so a value that should refresh the
// view has to be read here too.
void FieldSectionsView::render() {
    int loads = 0;
    Tracking::Drawn now;
    tracking_->observation = Observation::track(
        [&] {
            // The count says whether refresh had to load anything for the sample. It comes first,
            // so the values below are taken from sections_ after the refresh.
            loads = sections_.refresh(model_, sample_);
            now.place = sections_.placeValues(model_);
            now.species = sections_.speciesContent(model_);
            now.isIndexing = area<IndexingState>(model_).isIndexing();
            // Part of the comparison, so a sound tag added, removed or moved in the editor
            // rebuilds the chips.
            now.editorTags = area<EditorState>(model_).selectedSoundTags();
        },
        [this] { render(); }, queue_);
    // Keeping the widgets also keeps an open context menu, which would go with its chip in a
    // rebuild. Any one reason is enough to rebuild: a load, a changed value or no content yet.
    if (loads == 0 && tracking_->drawn == now && content_) return;
    tracking_->drawn = std::move(now);
    rebuild();
}

// Replaces the content in whole. The old one is hidden at once, so the two are not seen together,
// but deleted later: a rebuild can come from a click on one of its own buttons, whose handler is
// still running.
void FieldSectionsView::rebuild() {
    if (content_) {
        content_->hide();
        content_->deleteLater();
    }
    content_ = new QWidget(this);
    auto* column = new QVBoxLayout(content_);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(8);
    // The sounds and species sections return null when they have nothing to show; the place
    // section is there for each field recording.
    if (QWidget* sounds = soundsSection(content_)) column->addWidget(sounds);
    column->addWidget(placeSection(content_));
    if (QWidget* species = speciesSection(content_)) column->addWidget(species);
    layout_->addWidget(content_);
    content_->setVisible(true);
}

// One block per sound: its name and total time, then its timestamps as chips. Null when
// FieldSounds::isShown says no, which depends on whether species are named and whether there are
// sounds. A section can also appear without sounds, with the text that emptyText gives for that
// case.
QWidget* FieldSectionsView::soundsSection(QWidget* parent) {
    const std::vector<SoundOccurrence> shown = sections_.shownSounds();
    if (!FieldSounds::isShown(sections_.speciesNamed(), !shown.empty())) return nullptr;
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("fieldSounds"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(sectionSpacing);
    column->addWidget(sectionTitle(qs(FieldSounds::title), section));
    if (const auto empty = FieldSounds::emptyText(!shown.empty(), area<IndexingState>(model_).isIndexing()))
        column->addWidget(secondaryLabel(qs(*empty), section));
    for (const SoundOccurrence& occurrence : shown) {
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        auto* name = new QToolButton(section);
        const std::string display = SoundCategories::displayName(occurrence.name);
        name->setText(qs(display));
        name->setIcon(SymbolIcons::icon(SoundCategories::symbol(occurrence.name), palette().color(QPalette::Text), 14));
        name->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        name->setAutoRaise(true);
        name->setToolTip(qs(FieldSounds::nameHelp(occurrence.name)));
        // The name is copied into the handler, since the loop's occurrence comes from a local list
        // that ends with this method.
        connect(name, &QToolButton::clicked, section,
                [this, sound = occurrence.name] { FieldSections::showEverySound(model_, sound); });
        line->addWidget(name);
        QLabel* total = secondaryLabel(qs(Format::duration(occurrence.total())), section);
        total->setFont(chipCaption(total->font()));
        line->addWidget(total);
        line->addStretch(1);
        column->addLayout(line);
        const TimestampChips::Layout layout = sections_.soundChips(occurrence);
        column->addWidget(chipRows(
            section, layout.shown,
            [this, occurrence](int index, QWidget* box) {
                // The chip maker holds a copy of the occurrence. index runs from 0 to layout.shown
                // - 1, so the layout may not ask for more chips than there are stamps.
                const SoundStamp& stamp = occurrence.stamps[static_cast<std::size_t>(index)];
                QToolButton* chip = chipButton(qs(Format::timestamp(stamp.span.start)), box);
                // The tag symbol marks a timestamp that comes from a tag, which the context menu
                // offers to remove instead of dismiss.
                if (stamp.tagID) chip->setIcon(SymbolIcons::icon("tag", palette().color(QPalette::Text), 8));
                chip->setToolTip(qs(TimestampChips::help(stamp.span.start, stamp.tagID.has_value())));
                connect(chip, &QToolButton::clicked, box, [this, start = stamp.span.start] {
                    area<PlaybackCoordinator>(model_).placeStartMarker(start);
                });
                chip->setContextMenuPolicy(Qt::CustomContextMenu);
                connect(chip, &QWidget::customContextMenuRequested, chip,
                        [this, chip, name = occurrence.name, stamp](QPoint at) {
                            // Decided at the right-click with the tags the editor holds then, not
                            // with those from when the chip was built. If no item applies, no menu
                            // is opened.
                            const FieldSounds::StampMenu menu =
                                FieldSounds::menu(stamp, area<EditorState>(model_).selectedSoundTags());
                            if (menu.item == FieldSounds::StampMenu::Item::none) return;
                            QMenu* popup = contextMenuOf(chip);
                            // The actions hold the model and copies of what they need, not the
                            // view. The sample's id is taken when the menu opens, so a dismissal
                            // goes to the recording it was opened on even if the view has moved to
                            // another.
                            AppModel& model = model_;
                            if (menu.item == FieldSounds::StampMenu::Item::dismiss) {
                                QAction* dismiss = popup->addAction(qs(TimestampChips::dismiss));
                                dismiss->setToolTip(
                                    QStringLiteral("Hides this one timestamp. Edit > Undo brings it back."));
                                connect(dismiss, &QAction::triggered, popup,
                                        [&model, id = sample_.id, name, span = stamp.span] {
                                            area<TimelineTagCoordinator>(model).dismissSoundTimestamp(id, name, span);
                                        });
                            } else {
                                QAction* remove = popup->addAction(qs(TimestampChips::removeTag));
                                remove->setToolTip(QStringLiteral("Removes your tag. Edit > Undo brings it back."));
                                // Copies the tag out of menu, a local that is gone by the time the
                                // item is chosen. The remove item has to come with a tag, since it
                                // is read here without a check.
                                connect(remove, &QAction::triggered, popup, [&model, tag = *menu.tag] {
                                    area<TimelineTagCoordinator>(model).removeSoundTag(tag);
                                });
                            }
                            popup->popup(chip->mapToGlobal(at));
                        });
                return chip;
            },
            layout,
            [this, occurrence] {
                // The expansion lives in sections_ and is not among the values render compares, so
                // the rebuild is called directly.
                sections_.toggleSound(occurrence);
                rebuild();
            }));
    }
    return section;
}

// The map appears only when there is a point to show, while the button for choosing a place is
// there in either case. The clear button, the maps button and the note each follow their own flag
// in values.
QWidget* FieldSectionsView::placeSection(QWidget* parent) {
    const FieldPlace::Values values = sections_.placeValues(model_);
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("fieldPlace"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(sectionSpacing);
    column->addWidget(sectionTitle(qs(FieldPlace::title), section));
    if (values.shown) {
        auto* map = new PlacePreviewMap(section);
        map->setObjectName(QStringLiteral("placePreview"));
        map->setPoint(*values.shown, values.own);
        map->onClick = [this] { openInMaps(); };
        map->setContextMenuPolicy(Qt::CustomContextMenu);
        connect(map, &QWidget::customContextMenuRequested, map, [this, map, own = values.own](QPoint at) {
            QMenu* popup = contextMenuOf(map);
            // The actions work on the view, so they check that it still exists before calling it.
            const QPointer<FieldSectionsView> self(this);
            connect(popup->addAction(qs(FieldPlace::openInMaps)), &QAction::triggered, popup, [self] {
                if (self) self->openInMaps();
            });
            connect(popup->addAction(qs(FieldPlace::changePlace)), &QAction::triggered, popup, [self] {
                if (self) self->choosePlace();
            });
            if (own)
                connect(popup->addAction(qs(FieldPlace::useLibraryPlace)), &QAction::triggered, popup, [self] {
                    // Choosing no place takes the sample's own one away and leaves the library's,
                    // the same as the clear button below. It is offered only while the sample has
                    // its own.
                    if (self) self->sections_.choosePlace(self->model_, std::nullopt);
                });
            popup->popup(map->mapToGlobal(at));
        });
        column->addWidget(map);
    }
    auto* row = new QHBoxLayout;
    row->setSpacing(6);
    auto* button = new QToolButton(section);
    button->setObjectName(QStringLiteral("placeButton"));
    button->setAutoRaise(true);
    button->setMaximumWidth(170);
    // Shortened to a little less than the button's maximum width, so a long place name ends in an
    // ellipsis instead of being cut off. The tooltip has the full name.
    button->setText(fontMetrics().elidedText(qs(values.button), Qt::ElideRight, 166));
    button->setToolTip(qs(values.button));
    connect(button, &QToolButton::clicked, section, [this] { choosePlace(); });
    // Remembered as the anchor for the place picker; each rebuild puts the new button here.
    placeButton_ = button;
    row->addWidget(button);
    if (values.showsClear) {
        auto* clear = new QToolButton(section);
        clear->setObjectName(QStringLiteral("placeClear"));
        clear->setAutoRaise(true);
        clear->setIcon(SymbolIcons::icon("xmark.circle.fill", palette().color(QPalette::PlaceholderText), 14));
        clear->setAccessibleName(qs(FieldPlace::useLibraryPlace));
        clear->setToolTip(QStringLiteral("Use the library's place instead"));
        connect(clear, &QToolButton::clicked, section, [this] { sections_.choosePlace(model_, std::nullopt); });
        row->addWidget(clear);
    }
    if (values.showsMaps) {
        row->addStretch(1);
        auto* maps = new QToolButton(section);
        maps->setObjectName(QStringLiteral("placeMaps"));
        maps->setAutoRaise(true);
        maps->setIcon(SymbolIcons::icon("map", palette().color(QPalette::Text), 14));
        maps->setAccessibleName(qs(FieldPlace::openInMaps));
        maps->setToolTip(qs(FieldPlace::openInMaps));
        connect(maps, &QToolButton::clicked, section, [this] { openInMaps(); });
        row->addWidget(maps);
    } else {
        row->addStretch(1);
    }
    column->addLayout(row);
    if (values.showsNote) {
        QLabel* note = secondaryLabel(qs(FieldPlace::regionNote), section);
        note->setFont(chipCaption(note->font(), 0.75));
        note->setWordWrap(true);
        column->addWidget(note);
    }
    return section;
}

// Four outcomes: no section, a button that offers the species model, a note on why it is not
// offered, or the list of species heard. The first three return early, so the code from the header
// down can count on the list.
QWidget* FieldSectionsView::speciesSection(QWidget* parent) {
    const FieldSpecies::Content content = sections_.speciesContent(model_);
    if (content == FieldSpecies::Content::nothing) return nullptr;
    auto* section = new QWidget(parent);
    section->setObjectName(QStringLiteral("fieldSpecies"));
    auto* column = new QVBoxLayout(section);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(sectionSpacing);
    if (content == FieldSpecies::Content::offer) {
        column->addWidget(sectionTitle(qs(FieldSpecies::title), section));
        auto* offer = new QPushButton(qs(FieldSpecies::offer), section);
        offer->setFont(chipCaption(offer->font()));
        connect(offer, &QPushButton::clicked, section, [this] { FieldSections::offerSpeciesModel(model_); });
        column->addWidget(offer, 0, Qt::AlignLeading);
        return section;
    }
    if (content == FieldSpecies::Content::notOffered) {
        column->addWidget(sectionTitle(qs(FieldSpecies::title), section));
        auto* note = secondaryLabel(qs(FieldSections::speciesNotOffered(model_).value_or(std::string())), section);
        note->setObjectName(QStringLiteral("speciesNotOffered"));
        note->setFont(chipCaption(note->font(), 0.75));
        note->setWordWrap(true);
        column->addWidget(note);
        return section;
    }
    auto* header = new QHBoxLayout;
    header->addWidget(sectionTitle(qs(FieldSpecies::title), section));
    header->addStretch(1);
    const std::vector<SpeciesKind> heard = FieldSpecies::kindsHeard(sections_.kinds());
    const std::vector<std::string> menu = FieldSpecies::kindMenu(heard);
    // kindMenu decides whether a choice of kinds is worth showing; the entries themselves are made
    // from the kinds heard.
    if (!menu.empty()) {
        auto* kinds = new QComboBox(section);
        kinds->setObjectName(QStringLiteral("speciesKinds"));
        kinds->setToolTip(QStringLiteral("Show only one kind of animal"));
        kinds->setAccessibleName(QStringLiteral("Show"));
        kinds->addItem(qs(FieldSpecies::allKinds));
        // The entry for all kinds is at index 0 and the separator at 1, so the first kind heard is
        // at 2. Each kind carries its enum value as data, which spares the handlers any counting
        // around the separator.
        kinds->insertSeparator(1);
        for (const SpeciesKind kind : heard)
            kinds->addItem(SymbolIcons::icon(SpeciesKinds::systemImage(kind), palette().color(QPalette::Text), 14),
                           qs(SpeciesKinds::pluralName(kind)), static_cast<int>(kind));
        if (sections_.shownKind())
            kinds->setCurrentIndex(kinds->findData(static_cast<int>(*sections_.shownKind())));
        connect(kinds, &QComboBox::activated, section, [this, kinds](int index) {
            // The entry for all kinds has no data, so its invalid variant becomes an empty choice
            // and lifts the filter.
            const QVariant data = kinds->itemData(index);
            sections_.setShownKind(data.isValid() ? std::optional(static_cast<SpeciesKind>(data.toInt()))
                                                  : std::nullopt);
            // Queued, because the combo box is still in the middle of handling the choice and the
            // rebuild would replace it. With the view as context, the call is dropped if the view
            // goes first.
            QMetaObject::invokeMethod(this, [this] { rebuild(); }, Qt::QueuedConnection);
        });
        header->addWidget(kinds);
    }
    column->addLayout(header);
    // Tests the whole species list and not the listed part, so a filter on one kind does not bring
    // this text up.
    if (sections_.species().empty()) column->addWidget(secondaryLabel(QStringLiteral("Listening…"), section));
    for (const SpeciesOccurrence& occurrence : sections_.listedSpecies()) {
        const SpeciesKind kind = FieldSpecies::kindOf(sections_.kinds(), occurrence.scientific);
        auto* line = new QHBoxLayout;
        line->setSpacing(6);
        auto* icon = new QLabel(section);
        icon->setPixmap(SymbolIcons::pixmap(SpeciesKinds::systemImage(kind), palette().color(QPalette::Text), 14));
        auto* name = new QLabel(qs(occurrence.common), section);
        const QString help = qs(SpeciesKinds::name(kind)) + QStringLiteral(": ") + qs(occurrence.scientific);
        icon->setToolTip(help);
        name->setToolTip(help);
        line->addWidget(icon);
        line->addWidget(name);
        if (const auto text = FieldSpecies::kindText(kind)) {
            QLabel* kindLabel = secondaryLabel(qs(*text), section);
            kindLabel->setFont(chipCaption(kindLabel->font(), 0.75));
            line->addWidget(kindLabel);
        }
        QLabel* confidence = secondaryLabel(qs(wholePercent(occurrence.best.confidence)), section);
        confidence->setFont(chipCaption(confidence->font()));
        confidence->setToolTip(QStringLiteral("Confidence of the clearest moment"));
        line->addWidget(confidence);
        line->addStretch(1);
        column->addLayout(line);
        const TimestampChips::Layout layout = sections_.speciesChips(occurrence);
        column->addWidget(chipRows(
            section, layout.shown,
            [this, occurrence](int index, QWidget* box) {
                // Copied, as both the click and the menu use it after this call has returned.
                const TimeSpan span = occurrence.spans[static_cast<std::size_t>(index)];
                QToolButton* chip = chipButton(qs(Format::timestamp(span.start)), box);
                // False because species timestamps here carry no tag of the user's; their menu
                // accordingly has the dismiss item alone.
                chip->setToolTip(qs(TimestampChips::help(span.start, false)));
                connect(chip, &QToolButton::clicked, box,
                        [this, start = span.start] { area<PlaybackCoordinator>(model_).placeStartMarker(start); });
                chip->setContextMenuPolicy(Qt::CustomContextMenu);
                connect(chip, &QWidget::customContextMenuRequested, chip,
                        [this, chip, scientific = occurrence.scientific, span](QPoint at) {
                            QMenu* popup = contextMenuOf(chip);
                            QAction* dismiss = popup->addAction(qs(TimestampChips::dismiss));
                            dismiss->setToolTip(QStringLiteral("Hides this one timestamp. Edit > Undo brings it back."));
                            // As with the sounds, the id is fixed when the menu opens, so the
                            // dismissal stays with that recording.
                            connect(dismiss, &QAction::triggered, popup,
                                    [&model = model_, id = sample_.id, scientific, span] {
                                        area<TimelineTagCoordinator>(model).dismissSpeciesTimestamp(id, scientific,
                                                                                                    span);
                                    });
                            popup->popup(chip->mapToGlobal(at));
                        });
                return chip;
            },
            layout,
            [this, occurrence] {
                sections_.toggleSpecies(occurrence);
                rebuild();
            }));
    }
    return section;
}

// Falls back to the view as anchor while there is no button. The place is read at the click, so
// the picker opens at the current one. The callback may bring no place, which means the library's,
// and rebuilds at once to show the result.
void FieldSectionsView::choosePlace() {
    QWidget* anchor = placeButton_ ? placeButton_.data() : this;
    const std::optional<GeoPoint> shown = sections_.placeValues(model_).shown;
    picker_->open(anchor, shown, [this](const std::optional<GeoPoint>& place) {
        sections_.choosePlace(model_, place);
        rebuild();
    });
}

void FieldSectionsView::openInMaps() {
    sections_.openInMaps(model_);
}

// ---- FieldNoiseView ----------------------------------------------------------

struct FieldNoiseView::Tracking {
    Observation observation;
};

// Builds three panels, one for each state: none_ with the reduce button, running_ with the
// progress and active_ with the amount and listening controls. apply shows the one that fits. The
// handlers read sample_ when clicked, so they need no new connection when the sample changes.
FieldNoiseView::FieldNoiseView(AppModel& model, MainQueue& queue, QWidget* parent)
    : QWidget(parent), model_(model), queue_(queue), tracking_(std::make_unique<Tracking>()) {
    setObjectName(QStringLiteral("fieldNoise"));
    auto* column = new QVBoxLayout(this);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(sectionSpacing);
    title_ = sectionTitle(QString(), this);
    column->addWidget(title_);

    none_ = new QWidget(this);
    auto* noneColumn = new QVBoxLayout(none_);
    noneColumn->setContentsMargins(0, 0, 0, 0);
    noneColumn->setSpacing(sectionSpacing);
    auto* reduce = new QPushButton(QStringLiteral("Reduce Noise"), none_);
    reduce->setObjectName(QStringLiteral("reduceNoise"));
    reduce_ = reduce;
    reduce->setIcon(SymbolIcons::icon("waveform.badge.minus", palette().color(QPalette::ButtonText), 14));
    reduce->setFont(chipCaption(reduce->font()));
    reduce->setToolTip(
        QStringLiteral("Take background noise out of this recording (about a minute for an hour of audio)"));
    // Starts at the full amount of 1.0, the upper end of the slider; the user can lower it once
    // the result is there.
    connect(reduce, &QPushButton::clicked, this,
            [this] { area<NoiseReductionCoordinator>(model_).reduceNoise({sample_.id}, 1.0); });
    noneColumn->addWidget(reduce, 0, Qt::AlignLeading);
    note_ = secondaryLabel(QString(), none_);
    note_->setFont(chipCaption(note_->font(), 0.75));
    note_->setWordWrap(true);
    noneColumn->addWidget(note_);
    column->addWidget(none_);

    running_ = new QWidget(this);
    auto* runningRow = new QHBoxLayout(running_);
    runningRow->setContentsMargins(0, 0, 0, 0);
    waiting_ = secondaryLabel(QStringLiteral("Waiting…"), running_);
    waiting_->setFont(chipCaption(waiting_->font()));
    waiting_->setContentsMargins(8, 2, 8, 2);
    waiting_->setStyleSheet(QStringLiteral("background: rgba(128,128,128,0.12); border-radius: 8px;"));
    runningRow->addWidget(waiting_);
    auto* bar = new QProgressBar(running_);
    // The bar counts in thousandths like the slider, so a progress of 0.25 sets it to 250.
    bar->setRange(0, sliderScale);
    bar->setTextVisible(false);
    bar->setFixedHeight(6);
    progressBar_ = bar;
    runningRow->addWidget(bar, 1);
    progressText_ = secondaryLabel(QString(), running_);
    progressText_->setFont(chipCaption(progressText_->font()));
    runningRow->addWidget(progressText_);
    runningRow->addStretch(0);
    auto* stop = new QPushButton(QStringLiteral("Stop"), running_);
    stop->setFont(chipCaption(stop->font()));
    // Looks up this sample's job among those running and cancels it through its token; a job
    // without a token is left alone. The panel is not touched here and changes when a later render
    // reads a new state.
    connect(stop, &QPushButton::clicked, this, [this] {
        for (const auto& [id, job] : area<NoiseReductionCoordinator>(model_).jobs())
            if (id == sample_.id && job.token) job.token->cancel();
    });
    runningRow->addWidget(stop);
    column->addWidget(running_);

    active_ = new QWidget(this);
    auto* activeColumn = new QVBoxLayout(active_);
    activeColumn->setContentsMargins(0, 0, 0, 0);
    activeColumn->setSpacing(sectionSpacing);
    auto* amountRow = new QHBoxLayout;
    auto* amountLabel = new QLabel(QStringLiteral("Amount"), active_);
    amountLabel->setFont(chipCaption(amountLabel->font()));
    amountLabel->setFixedWidth(64);
    amountRow->addWidget(amountLabel);
    slider_ = new QSlider(Qt::Horizontal, active_);
    slider_->setObjectName(QStringLiteral("noiseAmount"));
    // The lower end is FieldNoise::minimumAmount in thousandths. Switching off is a separate step,
    // for which the Turn Off button sends an amount of 0.
    slider_->setRange(static_cast<int>(FieldNoise::minimumAmount * sliderScale), sliderScale);
    // One percent for an arrow key and ten percent for a page step, as 10 and 100 of 1000 steps.
    slider_->setSingleStep(10);
    slider_->setPageStep(100);
    slider_->setToolTip(QStringLiteral("How much of the cleaned sound replaces the original"));
    amountRow->addWidget(slider_, 1);
    amountText_ = secondaryLabel(QString(), active_);
    amountText_->setFont(chipCaption(amountText_->font()));
    amountText_->setFixedWidth(40);
    amountText_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    amountRow->addWidget(amountText_);
    activeColumn->addLayout(amountRow);
    auto* listening = new QHBoxLayout;
    auto* reduced = new QPushButton(QStringLiteral("Reduced"), active_);
    auto* original = new QPushButton(QStringLiteral("Original"), active_);
    auto* turnOff = new QPushButton(QStringLiteral("Turn Off"), active_);
    for (QPushButton* button : {reduced, original, turnOff}) button->setFont(chipCaption(button->font()));
    reduced->setIcon(SymbolIcons::icon("play.fill", palette().color(QPalette::ButtonText), 12));
    original->setIcon(reduced->icon());
    // Both listening buttons play the sample from the start and differ in the third argument
    // alone: false for the reduced sound, true for the original.
    connect(reduced, &QPushButton::clicked, this,
            [this] { area<PlaybackCoordinator>(model_).playSample(sample_, 0, false, true, 0); });
    connect(original, &QPushButton::clicked, this,
            [this] { area<PlaybackCoordinator>(model_).playSample(sample_, 0, true, true, 0); });
    connect(turnOff, &QPushButton::clicked, this,
            [this] { area<NoiseReductionCoordinator>(model_).setNoiseReduction({sample_.id}, 0); });
    listening->addWidget(reduced);
    listening->addWidget(original);
    listening->addStretch(1);
    listening->addWidget(turnOff);
    activeColumn->addLayout(listening);
    column->addWidget(active_);

    // released_ hears of the press, the changes and the release, and decides when an amount is
    // due. The model is written only when it hands one back, so the write can wait for the end of
    // a drag.
    connect(slider_, &QSlider::sliderPressed, this, [this] { released_.press(); });
    connect(slider_, &QSlider::valueChanged, this, [this](int value) {
        const double amount = static_cast<double>(value) / sliderScale;
        // The text follows the handle at once, whether or not the amount is written: a value of
        // 750 is shown as 0.75 in percent.
        amountText_->setText(qs(wholePercent(amount)));
        if (const auto write = released_.change(amount))
            area<NoiseReductionCoordinator>(model_).setNoiseReduction({sample_.id}, *write);
    });
    connect(slider_, &QSlider::sliderReleased, this, [this] {
        if (const auto write = released_.release())
            area<NoiseReductionCoordinator>(model_).setNoiseReduction({sample_.id}, *write);
    });
}

FieldNoiseView::~FieldNoiseView() = default;

FieldNoiseView* FieldNoiseView::in(QWidget* root) {
    return visibleFieldView<FieldNoiseView>(root, QStringLiteral("fieldNoise"));
}

// For another sample a drag in progress is ended and its amount thrown away, since writing it
// would give the old sample's amount to the new one. The ids have to be compared before sample_ is
// replaced.
void FieldNoiseView::show(const SampleRecord& sample) {
    if (sample.id != sample_.id) released_.release();
    sample_ = sample;
    render();
}

void FieldNoiseView::renderNow() { render(); }

// The read is tracked and the widgets are set afterwards, outside the tracking. track runs the
// read before it returns, so apply finds shown_ already filled.
void FieldNoiseView::render() {
    tracking_->observation = Observation::track([&] { shown_ = FieldSections::noiseValues(model_, sample_); },
                                                [this] { render(); }, queue_);
    apply();
}

// The three panels test the same state, so no two are visible together. The texts and the progress
// are set even in hidden panels, which keeps them ready for when they appear.
void FieldNoiseView::apply() {
    using State = FieldNoise::State;
    title_->setText(qs(shown_.title));
    title_->setForegroundRole(shown_.accentTitle ? QPalette::Highlight : QPalette::WindowText);
    none_->setVisible(shown_.state == State::none);
    note_->setText(qs(shown_.note));
    reduce_->setEnabled(shown_.canReduce);
    running_->setVisible(shown_.state == State::running);
    // A queued job shows the waiting label in place of the bar and its text.
    waiting_->setVisible(shown_.queued);
    progressBar_->setVisible(!shown_.queued);
    progressText_->setVisible(!shown_.queued);
    // The member has a wider type than the bar; the cast holds because the constructor puts a
    // QProgressBar there and nothing here replaces it.
    static_cast<QProgressBar*>(progressBar_)->setValue(static_cast<int>(shown_.progress * sliderScale));
    progressText_->setText(qs(shown_.progressText));
    active_->setVisible(shown_.state == State::active);
    // While the user holds the slider, a render must not pull the handle back to the stored
    // amount.
    if (shown_.state == State::active && !released_.dragged()) {
        // The stored amount moves the slider without counting as the user's change.
        const QSignalBlocker quiet(slider_);
        // Rounded and not cut off, as a product just below a whole step would otherwise lose one.
        slider_->setValue(static_cast<int>(std::lround(shown_.amount * sliderScale)));
        // Set by hand, because the blocked valueChanged does not do it here.
        amountText_->setText(qs(wholePercent(shown_.amount)));
    }
}

}  // namespace velk
