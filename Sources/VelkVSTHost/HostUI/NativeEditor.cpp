/*
 * Drives one plug-in editor window from construction, through showEditor's attach, to
 * finishClosing, which hands the final settings or the failure to the completion. Keys pass
 * through the container's event() to the plug-in first, and the menu shortcuts get what it
 * refuses. Sizes come from the user through resizeEvent and from the plug-in through
 * takePluginSize; both end in setContentSize, which records the agreed size in accepted_. The
 * flags closing_, shown_ and adjusting_ hold back events that arrive before, during or after a
 * change. run() wraps the whole life of a window in a local event loop for a caller that waits.
 */
#include "HostUI/NativeEditor.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include <unistd.h>

#include <QAction>
#include <QCloseEvent>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMenuBar>
#include <QScreen>
#include <QTimer>

#include "HostUI/ParentFocus.hpp"
#include "VelkCore/Features/Music/Effects/PluginBridge.hpp"
#include "VelkCore/Features/Music/Effects/VST3EditorSession.hpp"
#include "VelkCore/Features/Music/Effects/VST3Error.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Support/Files/Locks/HeartbeatFile.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "velk_vst3.h"

namespace velkhost {

namespace {

constexpr int firstWidth = 600;
constexpr int firstHeight = 400;
constexpr int largestSide = 10000;
constexpr int heartbeatMilliseconds = 500;
constexpr const char* attachSentence = "The plug-in could not open its Linux editor.";

// NaN needs its own test because it compares false with 1 and has no defined conversion to int.
// Fractions are cut: 0.5 gives 1, 599.9 gives 599, 12000 and infinity give 10000.
int limitedSide(double side) {
    if (std::isnan(side) || side < 1) return 1;
    return static_cast<int>(std::min(side, static_cast<double>(largestSide)));
}

std::int16_t modifierBits(Qt::KeyboardModifiers modifiers) {
    std::int16_t bits = 0;
    if (modifiers & Qt::ShiftModifier) bits |= VELK_VST3_MODIFIER_SHIFT;
    if (modifiers & Qt::AltModifier) bits |= VELK_VST3_MODIFIER_ALT;
    if (modifiers & Qt::ControlModifier) bits |= VELK_VST3_MODIFIER_CTRL;
    if (modifiers & Qt::MetaModifier) bits |= VELK_VST3_MODIFIER_META;
    return bits;
}

// The key's character as typed without Ctrl, Alt or Meta: its text when that
// is printable, else the key's own character for the ASCII keys.
std::uint16_t characterOf(const QKeyEvent& event) {
    // Ctrl+C arrives with the control character 0x03 as its text, so it falls through to the key
    // 'C' (67) and, without Shift, becomes 'c' (99). A key such as F1 has no character and gives
    // 0; sendKey passes its virtual key beside it.
    const QString text = event.text();
    if (!text.isEmpty() && text.at(0).unicode() >= 0x20 && text.at(0).unicode() != 0x7F) return text.at(0).unicode();
    const int key = event.key();
    if (key < 0x20 || key > 0x7E) return 0;
    if (key >= 'A' && key <= 'Z' && !(event.modifiers() & Qt::ShiftModifier)) return static_cast<std::uint16_t>(key + 32);
    return static_cast<std::uint16_t>(key);
}

// Given to editorAttach with the window as its context. The call is queued even from the main
// thread, so the plug-in's request returns before the resize calls back into the plug-in.
void pluginAskedForSize(void* context, std::int32_t width, std::int32_t height) {
    auto* editor = static_cast<NativeEditor*>(context);
    // Any thread: the window changes on the main thread, unless it is gone.
    QMetaObject::invokeMethod(
            editor, [editor, width, height] { editor->takePluginSize(width, height); }, Qt::QueuedConnection);
}

// The container of the plug-in's X window: takes focus, and offers each key
// to the plug-in before the window's shortcuts see it.
class EditorContainer final : public QWidget {
public:
    EditorContainer(NativeEditor& editor, QWidget* parent) : QWidget(parent), editor_(editor) {
        // The container needs an X window of its own, since its winId() is the parent the plug-in
        // attaches to.
        setAttribute(Qt::WA_NativeWindow);
        setFocusPolicy(Qt::StrongFocus);
    }

protected:
    bool event(QEvent* event) override {
        switch (event->type()) {
        case QEvent::ShortcutOverride: {
            auto* key = static_cast<QKeyEvent*>(event);
            // Qt asks here before it matches shortcuts. Accepting the event makes it come back as
            // a KeyPress instead of firing a menu item, so the plug-in's answer is kept for that
            // KeyPress and the key is not sent twice.
            sentDown_ = true;
            takenDown_ = editor_.sendKey(*key, true);
            // A refused key may go on to fire an Edit item; the note lets forwardEditKey recognise
            // it.
            editor_.noteRefusedKey(takenDown_ ? std::nullopt : std::optional(key->keyCombination()));
            if (takenDown_) event->accept();
            return true;
        }
        case QEvent::KeyPress: {
            // A press that had no ShortcutOverride before it has not been offered yet and is sent
            // now.
            const bool taken = sentDown_ ? takenDown_ : editor_.sendKey(*static_cast<QKeyEvent*>(event), true);
            sentDown_ = takenDown_ = false;
            if (taken) return true;
            break;
        }
        case QEvent::KeyRelease:
            if (editor_.sendKey(*static_cast<QKeyEvent*>(event), false)) return true;
            break;
        default:
            break;
        }
        return QWidget::event(event);
    }

private:
    NativeEditor& editor_;
    bool sentDown_ = false;
    bool takenDown_ = false;
};

}  // namespace

NativeEditor::NativeEditor(velk::VST3HostRequest request, std::shared_ptr<velk::VST3EditorSession> session,
                           Closure preview, Closure stop)
    : QWidget(nullptr, Qt::Window) {
    if (!request.slot) throw velk::VST3Error::message("Missing effect settings.");
    // The slot is read before the request is moved into request_ below. Without a session from the
    // caller, the window makes its own from that slot.
    session_ = session ? std::move(session) : std::make_shared<velk::VST3EditorSession>(*request.slot);
    request_ = std::move(request);
    preview_ = std::move(preview);
    stop_ = std::move(stop);
    // The window outlives its close: whoever created it deletes it, on the stack in run() or
    // through LiveHost::editorClosed().
    setAttribute(Qt::WA_DeleteOnClose, false);
    setWindowTitle(QString::fromStdString(request_.slot->plugin.name + " — " +
                                          std::string(velk::ProductIdentity::name)));
    menus_ = new QMenuBar(this);
    menus_->setNativeMenuBar(false);
    container_ = new EditorContainer(*this, this);
    // The menus come before the first sizing because setContentSize adds the menu bar's height to
    // the content's.
    installMenus();
    setContentSize({firstWidth, firstHeight});
}

NativeEditor::~NativeEditor() {
    // Covers a window destroyed without being closed. After finishClosing this is a further
    // close() on the same session.
    if (session_) session_->close();
}

void NativeEditor::installMenus() {
    auto add = [this](QMenu* menu, const char* title, QKeySequence keys, auto action) {
        QAction* item = menu->addAction(QString::fromUtf8(title));
        item->setShortcut(keys);
        item->setShortcutContext(Qt::WindowShortcut);
        connect(item, &QAction::triggered, this, action);
        return item;
    };
    QMenu* application = menus_->addMenu(QString::fromUtf8(std::string(velk::ProductIdentity::name).c_str()));
    add(application, "Close Plug-in Editor", QKeySequence(Qt::CTRL | Qt::Key_Q), [this] { close(); });
    if (preview_) {
        QMenu* sample = menus_->addMenu(tr("Sample", "Menu holding the commands for the audio sample"));
        // Space previews the sample only if the plug-in did not take it: with the focus in the
        // container, a plug-in text field still gets its spaces.
        add(sample, "Preview Sample", QKeySequence(Qt::Key_Space), [this] { previewSample(); });
        add(sample, "Stop Sample", QKeySequence(Qt::CTRL | Qt::Key_Period), [this] { stopSample(); });
    }
    QMenu* edit = menus_->addMenu(tr("Edit"));
    for (const auto& [title, key] : {std::pair{"Cut", Qt::Key_X}, std::pair{"Copy", Qt::Key_C},
                                     std::pair{"Paste", Qt::Key_V}, std::pair{"Select All", Qt::Key_A}}) {
        // Built with the same modifier and key that a typed Ctrl+X, C, V or A reports, so
        // forwardEditKey can compare the two directly.
        const QKeyCombination combination(Qt::ControlModifier, key);
        add(edit, title, QKeySequence(combination), [this, combination] { forwardEditKey(combination); });
    }
    QMenu* window = menus_->addMenu(tr("Window"));
    add(window, "Close", QKeySequence(Qt::CTRL | Qt::Key_W), [this] { close(); });
}

QSize NativeEditor::contentSize() const { return container_->size(); }

void NativeEditor::layoutContent() {
    const int menuHeight = menus_->sizeHint().height();
    menus_->setGeometry(0, 0, width(), menuHeight);
    // A window shorter than its menu bar gives the container height 0 rather than a negative one.
    container_->setGeometry(0, menuHeight, width(), std::max(0, height() - menuHeight));
}

void NativeEditor::setContentSize(QSize size) {
    // resize() can deliver resizeEvent at once, and adjusting_ stops that event from offering the
    // size to the plug-in again. The former value is put back so that a nested call does not clear
    // the flag early.
    const bool was = std::exchange(adjusting_, true);
    const QSize window(size.width(), size.height() + menus_->sizeHint().height());
    // Equal limits mark a window the plug-in does not let the user resize. They must move first,
    // or resize() would be held to the old size.
    if (minimumSize() == maximumSize() && shown_) setFixedSize(window);
    resize(window);
    layoutContent();
    accepted_ = size;
    adjusting_ = was;
}

void NativeEditor::showEditor() {
    const velk::PluginBridge& bridge = velk::PluginBridge::current();
    velk_vst3_editor* editor = session_->editor();
    std::int32_t width = firstWidth, height = firstHeight;
    // winId() creates the container's X window before anything is shown. The width and height go
    // in as 600 by 400 and are read back as the editor's size.
    if (!bridge.editorAttach(editor, static_cast<unsigned long>(container_->winId()), pluginAskedForSize, this,
                             &width, &height))
        throw velk::VST3Error::message(attachSentence);
    setContentSize({width, height});
    // Comes after setContentSize, since it freezes whatever size the window has now.
    if (!bridge.editorCanResize(editor)) setFixedSize(size());
    // rect().center() is the offset from the window's corner to its middle. On a 1920 by 1080 area
    // a 600 by 424 window lands at 959 - 299 = 660, 539 - 211 = 328.
    if (const QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
    show();
    raise();
    activateWindow();
    container_->setFocus(Qt::OtherFocusReason);
    shown_ = true;
    if (request_.heartbeat) {
        // Unlike the touches in beat(), a failure here reaches the caller of showEditor.
        velk::HeartbeatFile::touch(*request_.heartbeat);
        heartbeat_ = new QTimer(this);
        heartbeat_->setInterval(heartbeatMilliseconds);
        connect(heartbeat_, &QTimer::timeout, this, [this] { beat(); });
        heartbeat_->start();
    }
}

void NativeEditor::beat() {
    try {
        velk::HeartbeatFile::touch(*request_.heartbeat);
    } catch (const velk::PosixError&) {
        // A missed beat is made up by the next; only a silence ends the job.
    }
}

QSize NativeEditor::offerContentSize(double width, double height) {
    std::int32_t w = limitedSide(width), h = limitedSide(height);
    if (session_->closed()) return contentSize();
    // The plug-in may change w and h to the nearest size it likes, and the window follows. On
    // refusal the window returns to accepted_, undoing the user's drag.
    if (velk::PluginBridge::current().editorResize(session_->editor(), &w, &h))
        setContentSize({w, h});
    else
        setContentSize(accepted_);
    return contentSize();
}

void NativeEditor::takePluginSize(int width, int height) {
    if (closing_ || session_->closed()) return;
    std::int32_t w = width, h = height;
    // A CLAP gui asking from its own thread gets its set_size here.
    if (!velk::PluginBridge::current().editorResize(session_->editor(), &w, &h)) {
        // The refused call may have altered w and h, so the plug-in's original request is restored
        // and used.
        w = width;
        h = height;
    }
    const bool fixed = minimumSize() == maximumSize();
    if (fixed) setFixedSize(QSize(w, h + menus_->sizeHint().height()));
    setContentSize({w, h});
}

void NativeEditor::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    layoutContent();
    if (adjusting_ || !shown_ || closing_) return;
    // A size equal to accepted_ is already agreed and is not offered again.
    if (contentSize() != accepted_) offerContentSize(contentSize().width(), contentSize().height());
}

bool NativeEditor::sendKey(const QKeyEvent& event, bool down) {
    if (closing_ || session_->closed()) return false;
    const velk::PluginBridge& bridge = velk::PluginBridge::current();
    return bridge.editorKey(session_->editor(), characterOf(event), bridge.editorVirtualKey(event.key()),
                            modifierBits(event.modifiers()), down ? 1 : 0) != 0;
}

void NativeEditor::forwardEditKey(QKeyCombination combination) {
    // The note is cleared whatever it held, so it counts for one command. Ctrl+C refused by the
    // plug-in fires Copy and stops here; Copy clicked next finds no note and is sent.
    if (std::exchange(refusedKey_, std::nullopt) == combination) return;
    if (closing_ || session_->closed()) return;
    const velk::PluginBridge& bridge = velk::PluginBridge::current();
    // Key_C minus Key_A is 2, which gives 'c'. The plug-in gets a press and then a release, as
    // from a real key.
    const auto character = static_cast<std::uint16_t>(combination.key() - Qt::Key_A + 'a');
    for (const std::int32_t down : {1, 0})
        bridge.editorKey(session_->editor(), character, 0, VELK_VST3_MODIFIER_CTRL, down);
}

void NativeEditor::previewSample() {
    if (preview_) preview_();
}

void NativeEditor::stopSample() {
    if (stop_) stop_();
}

void NativeEditor::changeEvent(QEvent* event) {
    QWidget::changeEvent(event);
    if (event->type() != QEvent::ActivationChange || closing_ || !shown_ || session_->closed()) return;
    velk::PluginBridge::current().editorFocus(session_->editor(), isActiveWindow() ? 1 : 0);
}

void NativeEditor::closeEvent(QCloseEvent* event) {
    finishClosing();
    event->accept();
}

void NativeEditor::finishClosing() {
    if (closing_) return;
    // Set before the plug-in is touched, so resize, key and focus events that arrive during the
    // teardown are ignored, and a second close does nothing.
    closing_ = true;
    if (heartbeat_) {
        heartbeat_->stop();
        heartbeat_->deleteLater();
        heartbeat_ = nullptr;
    }
    std::optional<velk::VST3HostReply> reply;
    std::exception_ptr failure;
    try {
        reply = velk::VST3HostReply{};
        // The settings must be read before the session closes. The completion gets either a reply
        // or a failure, never both.
        reply->slot = session_->snapshot();
    } catch (const velk::VST3Error&) {
        reply.reset();
        failure = std::current_exception();
    }
    session_->close();
    // Moved out before the call, so it runs at most once. It must not delete the window, because
    // closeEvent is still running; LiveHost posts that work for later.
    if (Completion completion = std::exchange(completion_, {})) completion(std::move(reply), failure);
    activateWindowOfProcess(::getppid());
}

velk::VST3HostReply NativeEditor::run(const velk::VST3HostRequest& request,
                                      std::unique_ptr<velk::VST3EditorSession> session, Closure preview, Closure stop,
                                      const std::function<void(NativeEditor&)>& windowSink) {
    NativeEditor editor(request, std::move(session), std::move(preview), std::move(stop));
    if (windowSink) windowSink(editor);
    QEventLoop loop;
    std::optional<velk::VST3HostReply> reply;
    std::exception_ptr failure;
    // The lambda refers to this frame's locals, which stay alive until exec() returns.
    editor.setCompletion([&](std::optional<velk::VST3HostReply> given, std::exception_ptr error) {
        reply = std::move(given);
        failure = error;
        loop.quit();
    });
    try {
        editor.showEditor();
    } catch (const velk::Error&) {
        editor.completion_ = {};
        editor.session_->close();
        throw;
    }
    loop.exec();
    if (failure) std::rethrow_exception(failure);
    // Set whenever there is no failure, as finishClosing fills one of the two.
    return *reply;
}

}  // namespace velkhost
