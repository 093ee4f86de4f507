#include "VelkStudio/App/RunningCopy.hpp"

#include <QByteArray>
#include <QCryptographicHash>
#include <QObject>
#include <QSocketNotifier>
#include <QStandardPaths>
#include <QTimer>

#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <thread>
#include <utility>

namespace velk::RunningCopy {

namespace {

using Clock = std::chrono::steady_clock;

constexpr const char* socketName = "library.socket";
constexpr std::string_view request = "raise\n";
constexpr std::string_view answer = "raised\n";
// One attempt's wait for the holder to accept and to answer.
constexpr std::chrono::milliseconds attemptWait{1000};
constexpr std::chrono::milliseconds retryPause{100};
// A peer that connects and says nothing is hung up on after this long, and no
// more than this many are heard at once.
constexpr std::chrono::milliseconds peerPatience{5000};
constexpr int peersAtOnce = 8;

class Descriptor {
public:
    Descriptor() = default;
    explicit Descriptor(int fd) : fd_(fd) {}
    Descriptor(Descriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    Descriptor& operator=(Descriptor&& other) noexcept {
        if (this != &other) {
            reset();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() { reset(); }

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

Descriptor streamSocket() { return Descriptor(::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0)); }

// The socket's address; none when the path does not fit one.
std::optional<sockaddr_un> addressOf(const std::filesystem::path& path) {
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    const std::string& text = path.native();
    if (text.empty() || text.size() >= sizeof address.sun_path) return std::nullopt;
    std::memcpy(address.sun_path, text.data(), text.size());
    return address;
}

socklen_t lengthOf(const sockaddr_un& address) {
    return static_cast<socklen_t>(offsetof(sockaddr_un, sun_path) + std::strlen(address.sun_path) + 1);
}

const sockaddr* asGeneric(const sockaddr_un& address) { return reinterpret_cast<const sockaddr*>(&address); }

std::string reason() { return std::strerror(errno); }

// A peer that is not this user is not heard, whatever the socket's mode.
bool sameUser(int descriptor) {
    ucred peer{};
    socklen_t size = sizeof peer;
    if (::getsockopt(descriptor, SOL_SOCKET, SO_PEERCRED, &peer, &size) != 0) return false;
    return peer.uid == ::getuid();
}

// Waits until `fd` is ready for `events` or `until` has come.
bool waitFor(int fd, short events, Clock::time_point until) {
    while (true) {
        const auto left = std::chrono::ceil<std::chrono::milliseconds>(until - Clock::now());
        if (left.count() <= 0) return false;
        pollfd entry{fd, events, 0};
        const int ready = ::poll(&entry, 1, static_cast<int>(left.count()));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return false;
    }
}

// Connects without waiting for a holder that accepts later: a listening
// socket takes the connection into its backlog at once.
enum class Connected { yes, refused, busy, failed };
Connected connectTo(int fd, const sockaddr_un& address) {
    if (::connect(fd, asGeneric(address), lengthOf(address)) == 0) return Connected::yes;
    if (errno == ECONNREFUSED || errno == ENOENT) return Connected::refused;
    // A full backlog: someone listens, and is slow.
    if (errno == EAGAIN) return Connected::busy;
    return Connected::failed;
}

bool askOnce(const sockaddr_un& address, Clock::time_point until) {
    const Descriptor socket = streamSocket();
    if (!socket || connectTo(socket.get(), address) != Connected::yes) return false;
    std::size_t sent = 0;
    while (sent < request.size()) {
        const ssize_t n = ::send(socket.get(), request.data() + sent, request.size() - sent, MSG_NOSIGNAL);
        if (n > 0) {
            sent += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitFor(socket.get(), POLLOUT, until)) return false;
        } else {
            return false;
        }
    }
    char got[answer.size()];
    std::size_t size = 0;
    while (size < answer.size()) {
        const ssize_t n = ::recv(socket.get(), got + size, answer.size() - size, 0);
        if (n > 0) {
            size += static_cast<std::size_t>(n);
        } else if (n < 0 && (errno == EAGAIN || errno == EINTR)) {
            if (!waitFor(socket.get(), POLLIN, until)) return false;
        } else {
            return false;  // hung up before answering
        }
    }
    return std::string_view(got, size) == answer;
}

// One later start's connection: its request is read as it comes, bounded to
// the request's length.
class Peer final : public QObject {
public:
    Peer(Descriptor socket, const std::function<void()>& raise, QObject* parent)
        : QObject(parent), socket_(std::move(socket)), raise_(raise),
          notifier_(new QSocketNotifier(socket_.get(), QSocketNotifier::Read, this)) {
        QObject::connect(notifier_, &QSocketNotifier::activated, this, [this] { read(); });
        QTimer::singleShot(peerPatience, this, [this] { hangUp(); });
    }
    // The notifier goes before the descriptor it watches.
    ~Peer() override { delete notifier_; }

private:
    void read() {
        const ssize_t n = ::recv(socket_.get(), got_ + size_, request.size() - size_, 0);
        if (n < 0 && (errno == EAGAIN || errno == EINTR)) return;
        if (n <= 0) {
            hangUp();
            return;
        }
        size_ += static_cast<std::size_t>(n);
        if (size_ < request.size()) return;
        if (std::string_view(got_, size_) == request) {
            raise_();
            // A fresh socket's buffer takes the few bytes at once.
            (void)::send(socket_.get(), answer.data(), answer.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        hangUp();
    }

    void hangUp() {
        notifier_->setEnabled(false);
        socket_.reset();
        deleteLater();
    }

    Descriptor socket_;
    const std::function<void()>& raise_;
    QSocketNotifier* notifier_;
    char got_[request.size()] = {};
    std::size_t size_ = 0;
};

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

struct RaiseListener::State {
    std::filesystem::path path;
    std::function<void()> raise;
    Descriptor listening;
    // The file bound, so only that one is removed at the end.
    dev_t device = 0;
    ino_t inode = 0;
    // Parent of the notifier and of the peers being heard.
    QObject context;
    std::string error;

    void fail(std::string sentence) {
        error = std::move(sentence) + " Later starts of this library will not bring this window forward.";
        listening.reset();
    }

    void listen() {
        const auto address = addressOf(path);
        const std::string named = "The socket " + path.string();
        if (!address) {
            fail(named + " is too long for a local socket's address (at most " +
                 std::to_string(sizeof(sockaddr_un{}.sun_path) - 1) + " bytes).");
            return;
        }
        // Whoever holds the library's lock owns the socket: one left by a
        // copy that died (nobody answers on it) is replaced; anything else at
        // the path is left as it is.
        struct stat found{};
        if (::lstat(path.c_str(), &found) == 0) {
            if (!S_ISSOCK(found.st_mode)) {
                fail(named + " is not a socket; it was left as it is.");
                return;
            }
            const Descriptor probe = streamSocket();
            const Connected answered = probe ? connectTo(probe.get(), *address) : Connected::failed;
            if (answered != Connected::refused) {
                fail(named + (answered == Connected::failed ? " could not be tried (" + reason() + ")."
                                                             : " is answered by another program; it was left as it is."));
                return;
            }
            if (::unlink(path.c_str()) != 0 && errno != ENOENT) {
                fail(named + ", left by a copy that ended, could not be removed (" + reason() + ").");
                return;
            }
        }
        listening = streamSocket();
        if (!listening || ::bind(listening.get(), asGeneric(*address), lengthOf(*address)) != 0) {
            fail(named + " could not be made (" + reason() + ").");
            return;
        }
        // Nobody can connect before listen(): the mode is in place first.
        struct stat made{};
        if (::chmod(path.c_str(), S_IRUSR | S_IWUSR) != 0 || ::stat(path.c_str(), &made) != 0 ||
            ::listen(listening.get(), SOMAXCONN) != 0) {
            fail(named + " could not be opened to later starts (" + reason() + ").");
            ::unlink(path.c_str());
            return;
        }
        device = made.st_dev;
        inode = made.st_ino;
        auto* notifier = new QSocketNotifier(listening.get(), QSocketNotifier::Read, &context);
        QObject::connect(notifier, &QSocketNotifier::activated, &context, [this] { accept(); });
    }

    void accept() {
        while (true) {
            const int fd = ::accept4(listening.get(), nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
            if (fd < 0) {
                if (errno == EINTR || errno == ECONNABORTED) continue;
                return;
            }
            Descriptor peer(fd);
            if (!sameUser(fd) || context.findChildren<Peer*>(Qt::FindDirectChildrenOnly).size() >= peersAtOnce)
                continue;
            new Peer(std::move(peer), raise, &context);
        }
    }

    ~State() {
        // The notifiers go before the descriptors they watch.
        qDeleteAll(context.children());
        if (!listening) return;
        listening.reset();
        // Removed only while it is still the one this copy made.
        struct stat now{};
        if (::lstat(path.c_str(), &now) == 0 && now.st_dev == device && now.st_ino == inode) ::unlink(path.c_str());
    }
};

RaiseListener::RaiseListener(const std::filesystem::path& socket, std::function<void()> raise)
    : state_(std::make_unique<State>()) {
    state_->path = socket;
    state_->raise = std::move(raise);
    state_->listen();
}

RaiseListener::~RaiseListener() = default;

bool RaiseListener::isListening() const { return static_cast<bool>(state_->listening); }

const std::string& RaiseListener::error() const { return state_->error; }

bool askToRaise(const std::filesystem::path& socket, std::chrono::milliseconds patience) {
    const auto address = addressOf(socket);
    if (!address) return false;
    const auto until = Clock::now() + patience;
    while (true) {
        if (askOnce(*address, Clock::now() + attemptWait)) return true;
        if (Clock::now() + retryPause > until) return false;
        std::this_thread::sleep_for(retryPause);
    }
}

}  // namespace velk::RunningCopy
