#include "VelkCore/Features/Music/Sequencing/SequencerUndo.hpp"

#include <utility>

namespace velk {

std::optional<SequencerEdit> SequencerEdit::make(std::string name, SequencerState before, SequencerState after) {
    if (before == after) return std::nullopt;
    return SequencerEdit{std::move(name), std::move(before), std::move(after)};
}

SequencerState SequencerEdit::carried(const SequencerState& from, const SequencerState& target) const {
    SequencerState result = from;
    if (before.drums != after.drums) result.drums = target.drums;
    if (before.melody != after.melody) result.melody = target.melody;
    if (before.grooveID != after.grooveID) result.grooveID = target.grooveID;
    if (before.tempo != after.tempo) result.tempo = target.tempo;
    return result;
}

void SequencerEditRecorder::begin(std::string name, SequencerState at) {
    if (depth_ == 0) {
        name_ = std::move(name);
        before_ = std::move(at);
    }
    ++depth_;
}

void SequencerEditRecorder::rename(std::string name) {
    if (isOpen()) name_ = std::move(name);
}

std::optional<SequencerEdit> SequencerEditRecorder::end(SequencerState at) {
    if (depth_ == 0) return std::nullopt;
    if (--depth_ > 0) return std::nullopt;
    std::optional<SequencerState> before = std::exchange(before_, std::nullopt);
    if (!before) return std::nullopt;
    return SequencerEdit::make(name_, std::move(*before), std::move(at));
}

}  // namespace velk
