#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <limits>

#include "VelkCore/Features/Music/MIDI/MidiFile.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"

namespace velk {

namespace {

class MidiDescriptor {
public:
    explicit MidiDescriptor(int fd) : fd_(fd) {}
    ~MidiDescriptor() { ::close(fd_); }
    MidiDescriptor(const MidiDescriptor&) = delete;
    MidiDescriptor& operator=(const MidiDescriptor&) = delete;
    int fd() const { return fd_; }

private:
    int fd_;
};

// At most `limit` bytes; stops early at the end of the file.
std::vector<std::uint8_t> readMidiBytes(int fd, std::int64_t limit, std::int64_t expected) {
    std::vector<std::uint8_t> bytes;
    bytes.reserve(static_cast<std::size_t>(std::min(expected, limit)));
    constexpr std::int64_t block = 1 << 20;
    while (static_cast<std::int64_t>(bytes.size()) < limit) {
        const std::size_t had = bytes.size();
        const auto want = static_cast<std::size_t>(std::min(block, limit - static_cast<std::int64_t>(had)));
        bytes.resize(had + want);
        const ssize_t got = ::read(fd, bytes.data() + had, want);
        if (got < 0 && errno == EINTR) {
            bytes.resize(had);
            continue;
        }
        if (got < 0) throw PosixError("read", errno);
        bytes.resize(had + static_cast<std::size_t>(got));
        if (got == 0) break;
    }
    return bytes;
}

}  // namespace

namespace MidiFile {

MidiSong readSong(const std::filesystem::path& file, std::int64_t limit, bool splitChannels) {
    if (limit < 0) throw MidiError::tooLarge();
    // Opened once and checked through the descriptor, so the file checked is
    // the file read. Without O_NONBLOCK the open itself waits for a FIFO's writer.
    const int fd = ::open(file.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0) throw PosixError("open", errno);
    const MidiDescriptor descriptor(fd);
    struct stat status {};
    if (::fstat(fd, &status) != 0) throw PosixError("fstat", errno);
    // A FIFO, a device or a folder is no MIDI file, and reading one may block or never end.
    if (!S_ISREG(status.st_mode)) throw MidiError::notMidi();
    if (status.st_size > limit) throw MidiError::tooLarge();
    // The file may have grown since fstat: one byte past the limit is enough to tell.
    const std::int64_t past = limit == std::numeric_limits<std::int64_t>::max() ? limit : limit + 1;
    const std::vector<std::uint8_t> bytes = readMidiBytes(fd, past, status.st_size + 1);
    if (static_cast<std::int64_t>(bytes.size()) > limit) throw MidiError::tooLarge();
    return parseSong(bytes, splitChannels);
}

std::vector<MidiTrack> read(const std::filesystem::path& file, std::int64_t limit) {
    return readSong(file, limit, true).tracks;
}

}  // namespace MidiFile

}  // namespace velk
