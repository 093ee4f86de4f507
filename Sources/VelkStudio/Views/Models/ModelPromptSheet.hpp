#pragma once

class QWidget;

namespace velk {

struct SheetContext;

// The sheet that offers the packs a feature needs while the model state
// holds a prompt: the missing packs with their progress, what works without
// them, and one batch download that ends the prompt. The prompt's action runs
// at most once, when the feature turns available or the batch arrives whole.
QWidget* makeModelPromptSheet(const SheetContext& context, QWidget* parent);

}  // namespace velk
