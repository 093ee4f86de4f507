#pragma once

#include <memory>
#include <vector>

#include "VelkCore/State/Library/SelectionState.hpp"

class QWidget;

namespace velk {

class AppModel;
class MainQueue;
struct SampleRecord;

// The seams of the inspector column, for the sections that other files
// add to it. Qt types are named only by forward declaration.

// What a section is made with.
struct InspectorContext {
    AppModel& model;
    MainQueue& queue;
};

// One section of the one-sample column. The inspector calls `show` on
// every render with the shown sample; whatever the section reads from the
// model there is observed, so a change of it renders the inspector again.
// A section that does not apply to the sample hides its widget.
class InspectorSection {
public:
    virtual ~InspectorSection() = default;
    virtual QWidget* widget() const = 0;
    virtual void show(const SampleRecord& sample) = 0;
};
using InspectorSections = std::vector<std::unique_ptr<InspectorSection>>;

// The field-recording sections, made once with the column
// (FieldRecordingSections.cpp). Each adds its sections in the order they
// stand, their widgets owned by `parent`:
// - below the transport row: the noise reduction section;
void addFieldNoiseSection(InspectorSections& sections, const InspectorContext& context, QWidget* parent);
// - in the properties panel, below its grid: sounds heard, the recording
//   place and species heard.
void addFieldRecordingSections(InspectorSections& sections, const InspectorContext& context, QWidget* parent);

// The face for two or more selected samples (SeveralSamplesView.cpp).
class SeveralSamplesView {
public:
    virtual ~SeveralSamplesView() = default;
    virtual QWidget* widget() const = 0;
    // The selection's own detail (not a copy: the model keeps its reading
    // of those records between refreshes).
    virtual void show(const SelectionState::Detail& detail) = 0;
};
std::unique_ptr<SeveralSamplesView> makeSeveralSamplesView(const InspectorContext& context, QWidget* parent);

}  // namespace velk
