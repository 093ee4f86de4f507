#pragma once

class QLabel;

namespace velk {

// Marks a label as a heading: screen readers get the heading role for it
// (Qt has no heading levels).
void markHeading(QLabel* label);

}  // namespace velk
