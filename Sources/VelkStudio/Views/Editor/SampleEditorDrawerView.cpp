// The sample editor drawer as the main window places it: the waveform, 150
// points high within 12-point margins, with the tag rail above it and the
// minimap below it where they show, while the drawer is open; no height
// otherwise. It stays a placeholder until the editor panel frames it.

#include <QVBoxLayout>
#include <QWidget>

#include "VelkCore/State/Editor/EditorState.hpp"
#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Coordination/AppEnvironment.hpp"
#include "VelkStudio/Views/Editor/TagTimelineRail.hpp"
#include "VelkStudio/Views/Editor/TimelineMinimap.hpp"
#include "VelkStudio/Views/Editor/WaveformCueView.hpp"
#include "VelkStudio/Views/PlaceholderViews.hpp"
#include "VelkStudio/Views/QtText.hpp"
#include "VelkStudio/Views/ViewFactory.hpp"

namespace velk {

namespace {

constexpr int waveformHeight = 150;
constexpr int drawerMargin = 12;
constexpr int rowSpacing = 2;

class EditorDrawer final : public QWidget {
public:
    EditorDrawer(ViewKind kind, const AppEnvironment& env, MainQueue& queue, QWidget* parent)
        : QWidget(parent), env_(env), queue_(queue) {
        setObjectName(qs(toString(kind)));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(drawerMargin, drawerMargin, drawerMargin, drawerMargin);
        column->setSpacing(rowSpacing);
        column->addWidget(TagTimelineRail::make(env, queue, this).widget());
        QWidget* waveform = WaveformCueView::make(env, queue, this).widget();
        waveform->setFixedHeight(waveformHeight);
        column->addWidget(waveform);
        column->addWidget(TimelineMinimap::make(env, queue, this).widget());
        // The rows that come and go set the height while open.
        setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        render();
    }

private:
    void render() {
        bool open = false;
        observation_ = Observation::track([&] { open = env_.editorState.drawer().isOpen(); }, [this] { render(); },
                                          queue_);
        if (open) {
            setMinimumHeight(0);
            setMaximumHeight(QWIDGETSIZE_MAX);
        } else {
            setFixedHeight(0);
        }
        setVisible(open);
    }

    AppEnvironment env_;
    MainQueue& queue_;
    Observation observation_;
};

QWidget* makeEditorDrawer(ViewKind kind, const AppEnvironment& env, MainQueue& queue, QWidget* parent) {
    return new EditorDrawer(kind, env, queue, parent);
}

}  // namespace

VELK_VIEW_KIND(ViewKinds::sampleEditor, makeEditorDrawer, true);

}  // namespace velk
