// The inspector's face for several selected samples. Until it is built it
// names how many are selected.

#include <QLabel>
#include <QVBoxLayout>

#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkStudio/Views/Inspector/InspectorSection.hpp"

namespace velk {

namespace {

class SelectedCount final : public SeveralSamplesView {
public:
    explicit SelectedCount(QWidget* parent) : root_(new QWidget(parent)) {
        root_->setObjectName(QStringLiteral("severalSamples"));
        auto* layout = new QVBoxLayout(root_);
        layout->setContentsMargins(0, 0, 0, 0);
        label_ = new QLabel(root_);
        layout->addWidget(label_);
        layout->addStretch(1);
    }
    QWidget* widget() const override { return root_; }
    void show(const std::vector<SampleRecord>& records) override {
        label_->setText(QStringLiteral("%1 samples selected").arg(records.size()));
    }

private:
    QWidget* root_;
    QLabel* label_ = nullptr;
};

}  // namespace

std::unique_ptr<SeveralSamplesView> makeSeveralSamplesView(const InspectorContext& context, QWidget* parent) {
    (void)context;
    return std::make_unique<SelectedCount>(parent);
}

}  // namespace velk
