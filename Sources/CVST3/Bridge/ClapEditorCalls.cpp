// Plug-in editors are not the bridge's yet: what reaches them is recorded,
// and a plug-in asking to resize is told no.
#include <mutex>
#include <utility>

#include "Bridge/ClapRecords.hpp"

namespace clapbridge {

namespace {

struct EditorCallRecord {
    std::mutex lock;
    std::vector<std::string> calls;
};

EditorCallRecord& editorCallRecord() {
    static EditorCallRecord record;
    return record;
}

void recordEditorCall(std::string call) {
    EditorCallRecord& record = editorCallRecord();
    const std::lock_guard<std::mutex> hold(record.lock);
    record.calls.push_back(std::move(call));
}

}  // namespace

bool editorRequestResize(Effect&, std::uint32_t width, std::uint32_t height) {
    recordEditorCall("resize(" + std::to_string(width) + "x" + std::to_string(height) + ")");
    return false;
}

void editorEffectGone(Effect& effect) {
    recordEditorCall("gone");
    effect.editor = nullptr;
}

std::vector<std::string> editorCalls() {
    EditorCallRecord& record = editorCallRecord();
    const std::lock_guard<std::mutex> hold(record.lock);
    return std::exchange(record.calls, {});
}

}  // namespace clapbridge
