#pragma once

#include <QAbstractAnimation>
#include <QCoreApplication>

#include <chrono>

namespace velk::test {

// Qt's animations on a virtual clock: while one lives, every animation of the
// program (also those Qt's own widgets make without a parent, such as a line
// edit's clear button fading in) stands still until advance() moves it, so
// what a test compares never changes under it at the wall clock's pace.
class AnimationClock final : public QAnimationDriver {
public:
    AnimationClock() { install(); }
    ~AnimationClock() override { uninstall(); }
    AnimationClock(const AnimationClock&) = delete;
    AnimationClock& operator=(const AnimationClock&) = delete;

    qint64 elapsed() const override { return now_; }

    // Lets the animations started so far join the clock, then moves them all
    // by `by`; their last frames are asked for, painted at the next events.
    void advance(std::chrono::milliseconds by) {
        // Qt starts an animation's timing through queued calls, one posting
        // the next.
        for (int round = 0; round < 3; ++round) QCoreApplication::sendPostedEvents();
        now_ += by.count();
        QAnimationDriver::advance();
    }

private:
    qint64 now_ = 0;
};

}  // namespace velk::test
