#include "VelkStudio/App/RunningCopy.hpp"

#include <QByteArray>
#include <QCryptographicHash>
#include <QLocalServer>
#include <QLocalSocket>
#include <QStandardPaths>
#include <QString>

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <thread>
#include <utility>

namespace velk::RunningCopy {

namespace {

constexpr const char* socketName = "library.socket";
constexpr char request[] = "raise\n";
constexpr char answer[] = "raised\n";
constexpr qint64 requestSize = sizeof request - 1;
constexpr qint64 answerSize = sizeof answer - 1;
// One attempt's wait for the holder to accept and to answer.
constexpr int attemptMs = 1000;
constexpr std::chrono::milliseconds retryPause{100};

// A peer that is not this user is not heard, whatever the socket's mode.
bool sameUser(qintptr descriptor) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(static_cast<int>(descriptor), SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return peer.uid == ::getuid();
}

bool askOnce(const QString& name, int waitMs) {
    QLocalSocket socket;
    socket.connectToServer(name);
    if (!socket.waitForConnected(waitMs)) return false;
    socket.write(request, requestSize);
    if (!socket.waitForBytesWritten(waitMs)) return false;
    QByteArray got;
    while (got.size() < answerSize && socket.waitForReadyRead(waitMs)) got += socket.readAll();
    return got.startsWith(answer);
}

}  // namespace

std::filesystem::path socketPath(const std::filesystem::path& dataFolder) {
    std::filesystem::path beside = dataFolder / socketName;
    if (beside.native().size() < sizeof(sockaddr_un{}.sun_path)) return beside;
    // Too long for a socket address: the user's runtime folder (mode 0700),
    // named after the library's folder.
    const QByteArray key =
        QCryptographicHash::hash(QByteArray::fromStdString(dataFolder.lexically_normal().native()),
                                 QCryptographicHash::Sha256)
            .toHex()
            .left(32);
    const std::filesystem::path runtime =
        QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation).toStdString();
    return runtime / ("tessmere-" + key.toStdString() + ".socket");
}

std::string broughtForward() {
    return "This library is already open in Tessmere; its window has been brought forward.";
}

RaiseListener::RaiseListener(const std::filesystem::path& socket, std::function<void()> raise)
    : server_(std::make_unique<QLocalServer>()) {
    const QString name = QString::fromStdString(socket.string());
    // Whoever holds the library's lock owns the socket: one left by a copy
    // that died is removed.
    QLocalServer::removeServer(name);
    server_->setSocketOptions(QLocalServer::UserAccessOption);
    if (!server_->listen(name)) return;
    QLocalServer* server = server_.get();
    QObject::connect(server, &QLocalServer::newConnection, server, [server, raise = std::move(raise)] {
        while (QLocalSocket* peer = server->nextPendingConnection()) {
            QObject::connect(peer, &QLocalSocket::disconnected, peer, &QObject::deleteLater);
            if (!sameUser(peer->socketDescriptor())) {
                peer->abort();
                continue;
            }
            QObject::connect(peer, &QLocalSocket::readyRead, peer, [peer, raise] {
                if (peer->bytesAvailable() < requestSize) return;
                if (peer->read(requestSize) != QByteArray(request)) {
                    peer->abort();
                    return;
                }
                raise();
                peer->write(answer, answerSize);
                peer->disconnectFromServer();
            });
        }
    });
}

// Closing the server removes its socket.
RaiseListener::~RaiseListener() = default;

bool RaiseListener::isListening() const { return server_->isListening(); }

bool askToRaise(const std::filesystem::path& socket, std::chrono::milliseconds patience) {
    const QString name = QString::fromStdString(socket.string());
    const auto until = std::chrono::steady_clock::now() + patience;
    while (true) {
        if (askOnce(name, attemptMs)) return true;
        if (std::chrono::steady_clock::now() + retryPause > until) return false;
        std::this_thread::sleep_for(retryPause);
    }
}

}  // namespace velk::RunningCopy
