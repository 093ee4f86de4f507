#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "VelkStudio/Composition/Inspector/InspectorValues.hpp"
#include "VelkStudio/Views/Inspector/DeviceSettingsSection.hpp"
#include "VelkStudio/Views/ViewFactory.hpp"

class QWidget;

namespace velk {

class AppModel;
class MainQueue;
class InspectorSection;
class SeveralSamplesView;

// The inspector column: "No sample selected", the one-sample column
// (header, transport, the noise section of recordings, the properties
// panel, per-device settings, similar sounds) or the face for several
// samples. It keeps nothing of its own between renders; it renders again,
// once per main-queue turn, after any value it read changes.
class InspectorView {
public:
    // The view belongs to its widget and goes with it.
    static InspectorView* make(AppModel& model, MainQueue& queue, QWidget* parent = nullptr);
    // The view whose widget this is; none for any other widget.
    static InspectorView* of(QWidget* widget);
    ~InspectorView();
    InspectorView(const InspectorView&) = delete;
    InspectorView& operator=(const InspectorView&) = delete;

    QWidget* widget() const;
    // Draws what changed now instead of at the next turn of the queue.
    void renderNow();

    // What the column shows now, as text.
    struct Shown {
        InspectorState state = InspectorState::none;
        std::string name;
        std::vector<std::string> facts;
        std::string usage;
        std::optional<std::string> playLine;
        std::vector<std::string> transport;  // the button titles, then the fit note
        std::vector<PropertyRow> properties;  // or one row "Properties" with the not-measured line
        std::vector<std::string> tags;
        std::vector<PropertyRow> fileInfo;   // with "Keywords" and the buttons shown
        std::optional<std::string> similarStatus;
        std::vector<std::string> similar;    // the names of the rows
        std::vector<DeviceSectionShown> deviceSections;
    };
    Shown shown() const;

    // The sections other files added (FieldRecordingSections.cpp), in
    // order: below the transport row, then in the properties panel.
    std::vector<InspectorSection*> fieldSections() const;
    // The face for several samples (SeveralSamplesView.cpp).
    SeveralSamplesView& severalSamples() const;

    // The controls, as a user reaches them (tools and tests use these).
    void pressPlay();
    // Opens or closes every device settings section of the one-sample column.
    void setDeviceSectionsOpen(bool open);
    // Types `text` into the tempo field and presses Return.
    void submitTempo(const std::string& text);
    std::string tempoFieldText() const;
    void submitTag(const std::string& text);
    std::string tagFieldText() const;
    void removeChip(const std::string& tag);
    // The titles of the category or mood menu as built now.
    std::vector<std::string> categoryMenuTitles() const;
    void chooseCategory(const std::string& title);
    void toggleMood(const std::string& title);
    void clickSimilar(std::size_t row);

private:
    InspectorView(AppModel& model, MainQueue& queue, QWidget* parent);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

namespace ViewKinds {
inline constexpr ViewKind inspector{"inspector"};
}  // namespace ViewKinds

}  // namespace velk
