#pragma once

// The field-recording sections of the inspector: the sounds, place and
// species heard (one widget, for the properties panel) and the noise
// reduction section. This header names Qt types; only view sources include it.

#include <functional>
#include <memory>
#include <optional>

#include <QWidget>

#include "VelkCore/Model/Records/Places.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Coordination/Inspector/FieldSections.hpp"
#include "VelkStudio/Views/PanelComponents.hpp"

class QLabel;
class QLineEdit;
class QPushButton;
class QSlider;
class QVBoxLayout;

namespace velk {

class AppModel;
class MainQueue;

// A still map of a place: a 0.6-degree region around it with one marker,
// red for the recording's own place, grey for the library's. Painted until
// the map views exist; a click anywhere opens the place.
class PlacePreviewMap final : public QWidget {
public:
    explicit PlacePreviewMap(QWidget* parent = nullptr);
    void setPoint(const GeoPoint& point, bool own);
    std::function<void()> onClick;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::optional<GeoPoint> point_;
    bool own_ = false;
};

class LocationPicker;

// The sounds heard, the recording place and the species heard of one field
// recording, top to bottom with 8 points between them. Renders again, once
// per main-queue turn, after any value it read changes; keeps what it loaded
// (and the rows expanded, the kind chosen) while recordings follow one another.
class FieldSectionsView final : public QWidget {
public:
    FieldSectionsView(AppModel& model, MainQueue& queue, QWidget* parent = nullptr);
    ~FieldSectionsView() override;

    void show(const SampleRecord& sample);
    // The shown view under `root`, if any.
    static FieldSectionsView* in(QWidget* root);

    const SampleRecord& sample() const { return sample_; }
    FieldSections& sections() { return sections_; }
    AppModel& model() { return model_; }
    LocationPicker* picker() const { return picker_; }
    // Opens the picker on the place button, as the button and "Change Place…" do.
    void choosePlace();
    // Opens the shown place in the maps service.
    void openInMaps();
    void renderNow();

private:
    void render();
    void rebuild();
    QWidget* soundsSection(QWidget* parent);
    QWidget* placeSection(QWidget* parent);
    QWidget* speciesSection(QWidget* parent);

    AppModel& model_;
    MainQueue& queue_;
    SampleRecord sample_{};
    bool hasSample_ = false;
    FieldSections sections_;
    QVBoxLayout* layout_ = nullptr;
    QWidget* content_ = nullptr;
    QPointer<QWidget> placeButton_;
    LocationPicker* picker_ = nullptr;
    struct Tracking;
    std::unique_ptr<Tracking> tracking_;
};

// Noise reduction of one field recording: "Reduce Noise", the job's
// progress with "Stop", or the amount slider with "Reduced", "Original" and
// "Turn Off". The slider writes once per finished change.
class FieldNoiseView final : public QWidget {
public:
    FieldNoiseView(AppModel& model, MainQueue& queue, QWidget* parent = nullptr);
    ~FieldNoiseView() override;

    void show(const SampleRecord& sample);
    static FieldNoiseView* in(QWidget* root);
    const FieldNoise::Values& shown() const { return shown_; }
    QSlider* slider() const { return slider_; }
    void renderNow();

private:
    void render();
    void apply();

    AppModel& model_;
    MainQueue& queue_;
    SampleRecord sample_{};
    FieldNoise::Values shown_;
    ReleasedValue released_;
    QLabel* title_ = nullptr;
    QWidget* none_ = nullptr;
    QLabel* note_ = nullptr;
    QPushButton* reduce_ = nullptr;
    QWidget* running_ = nullptr;
    QLabel* waiting_ = nullptr;
    QWidget* progressBar_ = nullptr;
    QLabel* progressText_ = nullptr;
    QWidget* active_ = nullptr;
    QSlider* slider_ = nullptr;
    QLabel* amountText_ = nullptr;
    struct Tracking;
    std::unique_ptr<Tracking> tracking_;
};

}  // namespace velk
