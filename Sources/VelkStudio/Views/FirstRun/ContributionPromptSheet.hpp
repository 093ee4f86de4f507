#pragma once

class QWidget;

namespace velk {

struct SheetContext;

// The one-time question whether to share hand-made labels, the share while
// it runs, and its outcome: asking until a share has succeeded, then the
// result with Done.
QWidget* makeContributionPromptSheet(const SheetContext& context, QWidget* parent);

}  // namespace velk
