/*
 * Lists a plan's issues under a header with a count badge, in a box that grows with its text up to
 * a fixed height and then scrolls. Callers hold the view as a plain QWidget and hand it issues
 * through showPlanIssues, which passes them to present. present rebuilds the labels only when the
 * issues or the width differ from the last call, then has fitHeight measure them. A resize
 * measures again, because another width wraps the text differently.
 */
#include <QHBoxLayout>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include <algorithm>
#include <optional>
#include <vector>

#include "VelkCore/Features/Devices/Sending/ChannelPlan.hpp"
#include "VelkStudio/Composition/Devices/DeviceViewValues.hpp"
#include "VelkStudio/Views/Devices/DeviceSendSheetParts.hpp"
#include "VelkStudio/Views/QtText.hpp"

namespace velk {

namespace {

constexpr int issuesMaxHeight = 80;

// Red for an issue that blocks, orange for one that only warns. The result is #rrggbb text, ready
// to be placed in a style sheet.
QString issueColour(bool blocking) {
    const DeviceViewValues::Tint tint = blocking ? DeviceViewValues::red : DeviceViewValues::orange;
    return QColor(tint.red, tint.green, tint.blue).name();
}

// The sentences' box: as tall as its wrapped lines for the width the scroll
// area gives it, and never taller than 80 on screen.
class PlanIssuesView final : public QWidget {
public:
    explicit PlanIssuesView(QWidget* parent) : QWidget(parent) {
        setObjectName(QStringLiteral("planIssues"));
        auto* column = new QVBoxLayout(this);
        column->setContentsMargins(0, 0, 0, 0);
        column->setSpacing(4);
        auto* header = new QHBoxLayout();
        header->setSpacing(6);
        auto* title = new QLabel(QStringLiteral("Warnings"), this);
        QFont bold = title->font();
        bold.setBold(true);
        title->setFont(bold);
        header->addWidget(title);
        badge_ = new QLabel(this);
        badge_->setObjectName(QStringLiteral("planIssuesBadge"));
        QFont small = badge_->font();
        small.setBold(true);
        small.setPointSizeF(small.pointSizeF() * 0.8);
        badge_->setFont(small);
        header->addWidget(badge_);
        header->addStretch(1);
        column->addLayout(header);
        scroll_ = new QScrollArea(this);
        scroll_->setObjectName(QStringLiteral("planIssuesScroll"));
        scroll_->setFrameShape(QFrame::NoFrame);
        // Makes the content follow the viewport's width, without which the labels would not wrap
        // to the visible space. The horizontal bar can then stay off.
        scroll_->setWidgetResizable(true);
        scroll_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        content_ = new QWidget(scroll_);
        lines_ = new QVBoxLayout(content_);
        lines_->setContentsMargins(0, 0, 0, 0);
        lines_->setSpacing(3);
        // The layout has to be on content_ before this call; Qt does not show a scroll area's
        // widget whose layout is added afterwards.
        scroll_->setWidget(content_);
        column->addWidget(scroll_);
        // Starts hidden, and present shows it once there is an issue.
        hide();
    }

    void present(const std::vector<DevicePlanIssue>& issues) {
        // A keystroke elsewhere in the sheet leaves the plan's issues and the
        // sheet's width as they were: their lines stay, without laying out
        // their text again. Lines made before the sheet had its width are
        // made again once it has.
        if (shown_ == issues && shownWidth_ == width()) return;
        // Remembered before the early return below, so a repeated call with an empty list also
        // ends at the comparison above.
        shown_ = issues;
        shownWidth_ = width();
        // The layout gives up the item without its widget, so the label is deleted first and then
        // the item that refers to it.
        while (QLayoutItem* item = lines_->takeAt(0)) {
            delete item->widget();
            delete item;
        }
        setVisible(!issues.empty());
        if (issues.empty()) return;
        // One blocking issue turns the whole badge red, while each line keeps its own colour: two
        // warnings and one blocker give a red "3" above two orange lines and one red line.
        const bool blocking = std::any_of(issues.begin(), issues.end(), [](const auto& issue) { return issue.isBlocking(); });
        badge_->setText(QString::number(static_cast<qlonglong>(issues.size())));
        badge_->setStyleSheet(QStringLiteral("color: white; background: %1; border-radius: 7px; padding: 1px 6px;")
                                      .arg(issueColour(blocking)));
        badge_->setAccessibleName(QStringLiteral("Warnings, %1").arg(issues.size()));
        for (const DevicePlanIssue& issue : issues) {
            auto* line = new QLabel(qs(issue.message()), content_);
            line->setTextFormat(Qt::PlainText);
            line->setWordWrap(true);
            // A dynamic property that lets the kind of a line be read from outside without
            // comparing colours.
            line->setProperty("blocking", issue.isBlocking());
            QFont caption = line->font();
            caption.setPointSizeF(caption.pointSizeF() * 0.85);
            line->setFont(caption);
            line->setStyleSheet(QStringLiteral("color: %1;").arg(issueColour(issue.isBlocking())));
            lines_->addWidget(line);
            // Qt doesn't show a new child of an already visible parent at once by itself, so each
            // line is shown explicitly.
            line->show();
        }
        fitHeight();
    }

protected:
    void resizeEvent(QResizeEvent* event) override {
        QWidget::resizeEvent(event);
        fitHeight();
    }

private:
    // The lines' wrapped heights for the width they get, added up: the
    // scroll area shows them all up to 80 and scrolls beyond.
    void fitHeight() {
        // Before the first layout the viewport may report a width of 0 or 1, which would wrap the
        // text into a tall column. The view's own width stands in then, and the outer max keeps
        // the value at 1 or more.
        const int width = std::max(1, scroll_->viewport()->width() > 1 ? scroll_->viewport()->width() : this->width());
        int wanted = 0;
        // The spacing is added before each line but the first. Heights of 30, 15 and 30 with
        // spacing 3 give 30 + 18 + 33 = 81, so the box is cut to 80 and may scroll; the first two
        // alone give 48 and no scroll bar.
        for (int at = 0; at < lines_->count(); ++at)
            if (QWidget* line = lines_->itemAt(at)->widget())
                wanted += line->heightForWidth(width) + (at > 0 ? lines_->spacing() : 0);
        const int height = std::min(wanted, issuesMaxHeight);
        // Set only on a real change: a new height can cause another resizeEvent, which calls this
        // method again, and the comparison lets that end.
        if (scroll_->height() != height) scroll_->setFixedHeight(height);
        scroll_->setVerticalScrollBarPolicy(wanted > issuesMaxHeight ? Qt::ScrollBarAsNeeded : Qt::ScrollBarAlwaysOff);
    }

    // Empty until the first present, and an empty optional equals no list, so the first call does
    // its work even for an empty one.
    std::optional<std::vector<DevicePlanIssue>> shown_;
    // The view's width at the last rebuild, compared along with the issues.
    int shownWidth_ = 0;
    QLabel* badge_ = nullptr;
    QScrollArea* scroll_ = nullptr;
    QWidget* content_ = nullptr;
    QVBoxLayout* lines_ = nullptr;
};

}  // namespace

QWidget* DeviceSendSheetParts::makePlanIssuesView(QWidget* parent) { return new PlanIssuesView(parent); }

// Does nothing for a null pointer or a widget of another type. The class is local to this file, so
// callers can't name it and the cast has to happen here.
void DeviceSendSheetParts::showPlanIssues(QWidget* view, const std::vector<DevicePlanIssue>& issues) {
    if (auto* issuesView = dynamic_cast<PlanIssuesView*>(view)) issuesView->present(issues);
}

}  // namespace velk
