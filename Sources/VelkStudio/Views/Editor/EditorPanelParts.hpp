#pragma once

// The sample editor panel's control area: the trim, edit, cue and tag
// panels, each redrawing itself from what it read. This header names Qt
// types; only the editor's view sources include it.

#include <QCheckBox>
#include <QFrame>
#include <QVBoxLayout>
#include <QWidget>

#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>
#include <optional>
#include <string>
#include <string_view>

#include "VelkCore/Model/Editing/SampleEdit.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Composition/Editor/SampleEditorPanelValues.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Views/Editor/SampleEditorPanel.hpp"

class QComboBox;
class QLabel;
class QScrollArea;
class QSlider;
class QToolButton;

namespace velk {

class MainQueue;
struct SampleRecord;

// Fonts, colours and buttons the editor's panels share.
namespace EditorPanelLook {
void useCaptionFont(QWidget* widget);
void useHeadingFont(QWidget* widget);  // the subheadline, bold
QLabel* caption(const QString& text, QWidget* parent);
QLabel* secondaryCaption(const QString& text, QWidget* parent);
QLabel* heading(const QString& text, QWidget* parent);
// A borderless button showing `symbol` alone.
QToolButton* iconButton(std::string_view symbol, const QString& help, QWidget* parent, int size = 16);
// A small borderless text button.
QToolButton* textButton(const QString& title, QWidget* parent);
// A vertical list of rows `spacing` apart that scrolls, its rows going into
// `rows` (above a stretch).
QScrollArea* rowList(const QString& name, int spacing, QWidget* parent, QVBoxLayout*& rows);
// Copies the focused sample out through the export sheet.
void copyTo(const AppEnvironment& environment, std::int64_t sampleID);

// Keeps one row per item id in `column`, in the items' order: rows of ids no
// longer listed go, rows are made only for new ids. Answers how many it made.
template <class RowWidget, class Item, class Make>
int keepRowsByID(std::map<std::int64_t, RowWidget*>& rows, std::vector<std::int64_t>& order,
                 const std::vector<Item>& items, QVBoxLayout* column, Make make) {
    std::vector<std::int64_t> ids;
    for (const Item& item : items) ids.push_back(item.id);
    if (ids == order) return 0;
    for (auto it = rows.begin(); it != rows.end();) {
        if (std::find(ids.begin(), ids.end(), it->first) == ids.end()) {
            it->second->hide();
            it->second->deleteLater();
            it = rows.erase(it);
        } else {
            ++it;
        }
    }
    int made = 0;
    int place = 0;
    for (const Item& item : items) {
        RowWidget*& row = rows[item.id];
        if (!row) {
            row = make(item);
            ++made;
        }
        column->removeWidget(row);
        column->insertWidget(place++, row);
    }
    order = std::move(ids);
    return made;
}
}  // namespace EditorPanelLook

class TrimPanel final : public QWidget {
public:
    TrimPanel(const AppEnvironment& environment, MainQueue& queue, QWidget* parent);
    void fill(SampleEditorShown::Trim& shown) const;

private:
    void render();

    AppEnvironment env_;
    MainQueue& queue_;
    Observation observation_;
    std::optional<std::int64_t> sampleID_;
    QLabel* range_ = nullptr;
    QLabel* portion_ = nullptr;
    QLabel* whole_ = nullptr;
    QWidget* fadeRow_ = nullptr;
    QComboBox* fade_ = nullptr;
    QWidget* buttonRow_ = nullptr;
};

class EditPanel final : public QWidget {
public:
    EditPanel(const AppEnvironment& environment, MainQueue& queue, QWidget* parent);
    void fill(SampleEditorShown::Edit& shown) const;

private:
    struct Row {
        QSlider* slider = nullptr;
        QLabel* value = nullptr;
    };
    void render();
    Row addRow(QVBoxLayout* column, const SampleEditorPanelValues::EditRow& row);
    void showDraft();
    void commit(bool audition);
    void setOpen(bool open);

    AppEnvironment env_;
    MainQueue& queue_;
    Observation observation_;
    std::optional<std::int64_t> sampleID_;
    SampleEdit stored_;
    SampleEdit draft_;
    bool open_ = false;
    QToolButton* disclosure_ = nullptr;
    QLabel* title_ = nullptr;
    QWidget* content_ = nullptr;
    QCheckBox* reverse_ = nullptr;
    Row speed_, volume_, lowPass_, highPass_;
    QToolButton* copy_ = nullptr;
    QToolButton* reset_ = nullptr;
};

class CuePanel final : public QWidget {
public:
    CuePanel(const AppEnvironment& environment, MainQueue& queue, QWidget* parent);
    void fill(SampleEditorShown::Cues& shown) const;
    int rowsMade() const { return rowsMade_; }

private:
    class Row;
    void render();

    AppEnvironment env_;
    MainQueue& queue_;
    Observation observation_;
    QToolButton* add_ = nullptr;
    QLabel* empty_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* rowColumn_ = nullptr;
    std::map<std::int64_t, Row*> rows_;
    std::vector<std::int64_t> order_;
    QWidget* noteRow_ = nullptr;
    QLabel* note_ = nullptr;
    int rowsMade_ = 0;
};

class TagPanel final : public QWidget {
public:
    TagPanel(const AppEnvironment& environment, MainQueue& queue, QWidget* parent);
    // Leaves `shown` empty without the panel.
    void fill(std::optional<SampleEditorShown::Tags>& shown) const;
    int rowsMade() const { return rowsMade_; }

private:
    class Row;
    void render();

    AppEnvironment env_;
    MainQueue& queue_;
    Observation observation_;
    QToolButton* chooser_ = nullptr;
    QLabel* empty_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QVBoxLayout* rowColumn_ = nullptr;
    std::map<std::int64_t, Row*> rows_;
    std::vector<std::int64_t> order_;
    int rowsMade_ = 0;
};

}  // namespace velk
