#pragma once

// The sections of the one-sample column that this folder builds. Names Qt
// types; only the inspector's sources include it.

#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Model/Records/FileMetadata.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Composition/Inspector/InspectorKeys.hpp"
#include "VelkStudio/Composition/Inspector/InspectorValues.hpp"
#include "VelkStudio/Views/Inspector/InspectorSection.hpp"

class QFrame;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMenu;
class QPushButton;
class QToolButton;
class QVBoxLayout;
class QWidget;

namespace velk {

class FlowLayout;

// The tags of one sample as removable chips, and a field that adds one.
class TagEditor final : public InspectorSection {
public:
    TagEditor(const InspectorContext& context, QWidget* parent);
    QWidget* widget() const override { return root_; }
    void show(const SampleRecord& sample) override;

    const std::vector<std::string>& tags() const { return tags_; }
    QLineEdit* field() const { return field_; }
    void submit();
    void remove(const std::string& tag);

private:
    AppModel& model_;
    QWidget* root_;
    QWidget* chips_ = nullptr;
    FlowLayout* flow_ = nullptr;
    QLineEdit* field_ = nullptr;
    std::int64_t sampleID_ = 0;
    std::vector<std::string> tags_;
    bool built_ = false;
};

// What the sample's file says about itself, and the writing of tags into
// WAV files. Loads when shown and when its key changes.
class FileInfoSection final : public InspectorSection {
public:
    FileInfoSection(const InspectorContext& context, QWidget* parent);
    QWidget* widget() const override { return root_; }
    void show(const SampleRecord& sample) override;

    // The rows shown, then "Keywords" and the buttons shown, as label and value.
    std::vector<PropertyRow> shown() const;

private:
    void fill();
    AppModel& model_;
    QWidget* root_;
    QWidget* block_ = nullptr;
    QGridLayout* grid_ = nullptr;
    QLabel* keywords_ = nullptr;
    QPushButton* useKeywords_ = nullptr;
    QPushButton* writeTags_ = nullptr;
    std::optional<SampleFileInfoKey> key_;
    std::optional<FileMetadata> meta_;
    std::vector<PropertyRow> rows_;
};

// What indexing measured and decided about the sample, with the tempo,
// category and moods editable in place; below the grid the field-recording
// sections, the tag editor and the file information.
class PropertiesPanel final : public InspectorSection {
public:
    PropertiesPanel(const InspectorContext& context, QWidget* parent);
    ~PropertiesPanel() override;
    QWidget* widget() const override { return root_; }
    void show(const SampleRecord& sample) override;

    // The grid's rows as shown, or the one not-measured line under "Properties".
    std::vector<PropertyRow> shown() const;
    void syncText();
    void commit();
    QLineEdit* tempoField() const { return tempo_; }
    QMenu* categoryMenu() const { return categoryMenu_; }
    QMenu* moodMenu() const { return moodMenu_; }
    TagEditor& tagEditor() const { return *tags_; }
    FileInfoSection& fileInfo() const { return *fileInfo_; }
    const InspectorSections& fieldSections() const { return field_; }

private:
    struct Row {
        QLabel* label = nullptr;
        QWidget* value = nullptr;
    };
    void fillMenus();
    AppModel& model_;
    QWidget* root_;
    QLabel* notMeasured_ = nullptr;
    QWidget* grid_ = nullptr;
    std::vector<Row> rows_;
    std::vector<QLabel*> values_;
    QToolButton* category_ = nullptr;
    QMenu* categoryMenu_ = nullptr;
    QPushButton* categoryAutomatic_ = nullptr;
    QToolButton* mood_ = nullptr;
    QMenu* moodMenu_ = nullptr;
    QPushButton* moodAutomatic_ = nullptr;
    QLineEdit* tempo_ = nullptr;
    QLabel* detected_ = nullptr;
    QPushButton* useDetected_ = nullptr;
    InspectorSections field_;
    std::unique_ptr<TagEditor> tags_;
    std::unique_ptr<FileInfoSection> fileInfo_;
    std::optional<SampleRecord> sample_;
    std::int64_t segments_ = 0;
    std::int64_t segmentsRevision_ = 0;
    std::vector<PropertyRow> shown_;
};

// The sounds closest to the shown one; a click selects and plays one, a
// drag carries its file out.
class SimilarList final : public InspectorSection {
public:
    SimilarList(const InspectorContext& context, QWidget* parent);
    QWidget* widget() const override { return root_; }
    void show(const SampleRecord& sample) override;

    const std::optional<std::string>& status() const { return status_; }
    std::vector<std::string> names() const;
    void click(std::size_t row);

private:
    AppModel& model_;
    QWidget* root_;
    QLabel* statusLabel_ = nullptr;
    QVBoxLayout* rowsLayout_ = nullptr;
    std::vector<QWidget*> rows_;
    std::vector<std::int64_t> ids_;
    std::vector<std::string> names_;
    std::optional<std::string> status_;
    struct Drawn {
        std::vector<SampleRecord> samples;
        std::vector<float> scores;
        std::optional<std::int64_t> selected;
        bool operator==(const Drawn&) const = default;
    };
    std::optional<Drawn> drawn_;
};

}  // namespace velk
