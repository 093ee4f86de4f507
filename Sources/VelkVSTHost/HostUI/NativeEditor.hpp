#pragma once

#include <exception>
#include <functional>
#include <memory>
#include <optional>

#include <QKeyCombination>
#include <QSize>
#include <QWidget>

#include "VelkCore/Features/Music/Effects/Host/VST3HostRequest.hpp"

class QKeyEvent;
class QMenuBar;
class QTimer;

namespace velk {
class VST3EditorSession;
}

namespace velkhost {

// A plug-in's own editor in a window of its own: the plug-in's X window
// embedded in a native container, the editor's menus, its keys and focus
// forwarded to the plug-in, resizing within the plug-in's limits, the
// heartbeat while it is open, and, once it closes, the plug-in's final
// settings. Everything runs on the main thread.
class NativeEditor : public QWidget {
public:
    using Closure = std::function<void()>;
    using Completion = std::function<void(std::optional<velk::VST3HostReply>, std::exception_ptr)>;

    // Throws VST3Error: "Missing effect settings." without a slot, and the
    // session's own failures when none is given and none can be made.
    NativeEditor(velk::VST3HostRequest request, std::shared_ptr<velk::VST3EditorSession> session = nullptr,
                 Closure preview = {}, Closure stop = {});
    ~NativeEditor() override;

    // Builds the editor, hands its window to `windowSink`, shows it and
    // waits in a local event loop for the reply its closing gives.
    static velk::VST3HostReply run(const velk::VST3HostRequest& request,
                                   std::unique_ptr<velk::VST3EditorSession> session, Closure preview, Closure stop,
                                   const std::function<void(NativeEditor&)>& windowSink);

    // Attaches the plug-in, sizes, centres, raises and focuses the window and
    // starts the heartbeat. Throws VST3Error ("The plug-in could not open its
    // Linux editor.") and PosixError (the first heartbeat).
    void showEditor();
    void setCompletion(Completion completion) { completion_ = std::move(completion); }

    QWidget* container() const { return container_; }
    QMenuBar* menus() const { return menus_; }
    QSize contentSize() const;
    bool closing() const { return closing_; }

    // The user's resize: each side limited to 1...10000 (below 1 or not a
    // number: 1) and offered to the plug-in; the window takes its answer, or
    // goes back to the last size it took. The content size now.
    QSize offerContentSize(double width, double height);
    // The plug-in's own request, on the main thread.
    void takePluginSize(int width, int height);
    // True when the plug-in took the key.
    bool sendKey(const QKeyEvent& event, bool down);
    // The Edit menu's items: the key, unless the plug-in just saw it.
    void forwardEditKey(QKeyCombination combination);
    void noteRefusedKey(std::optional<QKeyCombination> combination) { refusedKey_ = combination; }

    void previewSample();
    void stopSample();

protected:
    void resizeEvent(QResizeEvent* event) override;
    void closeEvent(QCloseEvent* event) override;
    void changeEvent(QEvent* event) override;

private:
    void installMenus();
    void setContentSize(QSize size);
    void layoutContent();
    void finishClosing();
    void beat();

    // Shared with a live chain, which keeps the editors of its instances.
    std::shared_ptr<velk::VST3EditorSession> session_;
    velk::VST3HostRequest request_;
    QWidget* container_ = nullptr;
    QMenuBar* menus_ = nullptr;
    Completion completion_;
    QTimer* heartbeat_ = nullptr;
    bool closing_ = false;
    Closure preview_;
    Closure stop_;
    bool shown_ = false;
    bool adjusting_ = false;
    QSize accepted_{600, 400};
    std::optional<QKeyCombination> refusedKey_;
};

}  // namespace velkhost
