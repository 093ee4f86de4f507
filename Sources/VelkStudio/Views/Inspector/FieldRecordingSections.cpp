// The field-recording sections of the one-sample inspector. None is built
// yet: the column shows no noise, sounds, place or species sections.

#include "VelkStudio/Views/Inspector/InspectorSection.hpp"

namespace velk {

void addFieldNoiseSection(InspectorSections& sections, const InspectorContext& context, QWidget* parent) {
    (void)sections;
    (void)context;
    (void)parent;
}

void addFieldRecordingSections(InspectorSections& sections, const InspectorContext& context, QWidget* parent) {
    (void)sections;
    (void)context;
    (void)parent;
}

}  // namespace velk
