// The live session's plug-in editor: one NativeEditor window at a time on
// the running instance, so edits in it are heard at once.
#include <algorithm>
#include <memory>
#include <utility>

#include "HostUI/LiveHost.hpp"
#include "HostUI/NativeEditor.hpp"
#include "HostUIEntry.hpp"
#include "VelkCore/Features/Music/Effects/VST3EditorSession.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveProcessor.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveStatus.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"

namespace velkhost {

namespace {

velk::VST3LiveStatus editorFailure(std::optional<std::int64_t> sampleID, const std::string& sentence) {
    velk::VST3LiveStatus status;
    status.sampleID = sampleID;
    status.error = sentence;
    return status;
}

}  // namespace

void LiveHost::edit(const std::string& effectID) {
    // The chain's own failure ends the session: the application's chain and
    // this one no longer agree.
    // An update keeps every effect in its place, so the request's ids hold.
    const auto& ids = *request_.chain;
    if (std::none_of(ids.begin(), ids.end(), [&](const velk::EffectSlot& slot) { return slot.id == effectID; }))
        throw velk::VST3Error::message("The effect is no longer in the chain.");
    if (!windows_) {
        sendIgnoringFailure(editorFailure(sampleID_, editorAttachSentence));
        return;
    }
    std::shared_ptr<velk::VST3EditorSession> session = processor_->editor(effectID);
    velk::VST3HostRequest request;
    request.operation = velk::VST3HostRequest::Operation::editor;
    try {
        request.slot = session->snapshot();
    } catch (const velk::VST3Error& error) {
        session->close();
        sendIgnoringFailure(editorFailure(sampleID_, error.what()));
        return;
    }
    request.heartbeat = request_.heartbeat;
    const auto weak = weak_from_this();
    auto preview = [weak] {
        if (const auto host = weak.lock(); host && host->lastPlay_) host->play(*host->lastPlay_);
    };
    auto stopSample = [weak] {
        if (const auto host = weak.lock()) {
            host->stop();
            host->sendIgnoringFailure(velk::VST3LiveStatus{});
        }
    };
    auto* window = new NativeEditor(std::move(request), session, std::move(preview), std::move(stopSample));
    editorID_ = effectID;
    editorWindow_ = window;
    window->setCompletion([weak, this](std::optional<velk::VST3HostReply>, std::exception_ptr) {
        // Closing runs inside the window's own event: finish after it.
        queue_.post([weak] {
            if (const auto host = weak.lock()) host->editorClosed();
        });
    });
    try {
        window->showEditor();
    } catch (const velk::Error& error) {
        window->setCompletion({});
        session->close();
        delete window;
        editorID_.reset();
        editorWindow_ = nullptr;
        sendIgnoringFailure(editorFailure(sampleID_, error.what()));
    }
}

void LiveHost::closeEditor() {
    if (editorWindow_ && !editorWindow_->closing()) editorWindow_->close();
}

void LiveHost::editorClosed() {
    // Gone now, outside the window's own events, and before the chain can
    // close the instance it shows.
    delete std::exchange(editorWindow_, nullptr);
    editorID_.reset();
    if (ended()) return;
    velk::VST3LiveStatus status;
    try {
        status.chain = processor_->snapshot();
    } catch (const velk::VST3Error& error) {
        sendIgnoringFailure(editorFailure(sampleID_, error.what()));
        return;
    }
    status.playbackToken = tokenIfPlaying();
    status.sampleID = sampleID_;
    status.duration = duration_;
    sendIgnoringFailure(std::move(status));
}

}  // namespace velkhost
