// The field-recording sections of the one-sample inspector: noise reduction
// below the transport row; sounds heard, the recording place and species
// heard in the properties panel. Both hide for any other sample.

#include <QVBoxLayout>

#include "VelkCore/Support/State/Observed.hpp"
#include "VelkStudio/Views/Inspector/FieldSectionViews.hpp"
#include "VelkStudio/Views/Inspector/InspectorSection.hpp"

namespace velk {

namespace {

class NoiseSection final : public InspectorSection {
public:
    NoiseSection(const InspectorContext& context, QWidget* parent)
        : view_(new FieldNoiseView(context.model, context.queue, parent)) {}
    QWidget* widget() const override { return view_; }
    void show(const SampleRecord& sample) override {
        const bool shown = FieldNoise::isShown(sample);
        view_->setVisible(shown);
        // The view follows its own reads (progress, jobs); the inspector
        // needs none of them.
        if (shown) Observation::untracked([&] { view_->show(sample); });
    }

private:
    FieldNoiseView* view_;
};

class RecordingSections final : public InspectorSection {
public:
    RecordingSections(const InspectorContext& context, QWidget* parent)
        : context_(context), holder_(new QWidget(parent)) {
        auto* layout = new QVBoxLayout(holder_);
        layout->setContentsMargins(0, 0, 0, 0);
    }
    QWidget* widget() const override { return holder_; }
    void show(const SampleRecord& sample) override {
        if (!sample.isFieldRecording()) {
            // A later field recording starts with fresh state. Deferred: this
            // may run inside a menu's or a drag's loop over the view's widgets.
            holder_->hide();
            if (view_) {
                view_->hide();
                view_->deleteLater();
                view_.clear();
            }
            return;
        }
        if (!view_) {
            view_ = new FieldSectionsView(context_.model, context_.queue, holder_);
            holder_->layout()->addWidget(view_);
        }
        holder_->setVisible(true);
        view_->setVisible(true);
        Observation::untracked([&] { view_->show(sample); });
    }

private:
    InspectorContext context_;
    QWidget* holder_;
    QPointer<FieldSectionsView> view_;
};

}  // namespace

void addFieldNoiseSection(InspectorSections& sections, const InspectorContext& context, QWidget* parent) {
    sections.push_back(std::make_unique<NoiseSection>(context, parent));
}

void addFieldRecordingSections(InspectorSections& sections, const InspectorContext& context, QWidget* parent) {
    sections.push_back(std::make_unique<RecordingSections>(context, parent));
}

}  // namespace velk
