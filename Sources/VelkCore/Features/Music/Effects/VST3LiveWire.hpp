#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Support/Error.hpp"

namespace velk {

// A frame that cannot be written, or one a reader refuses to buffer.
class VST3LiveWireError : public Error {
public:
    enum class Case { tooLargeToSend, tooLargeToReceive };
    VST3LiveWireError(Case which, const std::string& sentence) : Error(sentence), case_(which) {}
    Case errorCase() const noexcept { return case_; }

private:
    Case case_;
};

// The framing of the live connection: each message is its byte count as a
// big-endian 32-bit number followed by that many bytes of JSON. Nothing
// else travels, in either direction.
namespace VST3LiveWire {

// The field allows 4 GiB; a reader holds a frame whole in memory before it
// can look at it, so it refuses one announcing more than this.
inline constexpr std::uint64_t largestMessage = 64ull << 20;
// What a connection may send before it has shown the session's token: its
// first message is the hello, a few dozen bytes.
inline constexpr std::uint64_t largestGreeting = 4096;
inline constexpr std::size_t lengthBytes = 4;

// The message behind its length. Throws VST3LiveWireError above `largestMessage`.
std::string framed(std::string_view message);

// A message written after `lengthBytes` bytes left for its length: fills
// them in. Throws VST3LiveWireError above `largestMessage`.
std::string framedInPlace(std::string roomAndMessage);

// Any record with an `encoded()` JSON form; its errors reach the caller and
// nothing is framed. A record that writes its frame whole (megabytes of
// state) spares the copy behind the length.
template <class Record>
std::string frame(const Record& record) {
    if constexpr (requires { record.encodedFrame(); }) {
        return record.encodedFrame();
    } else {
        return framed(record.encoded());
    }
}

// Moves the messages of the whole frames at the front of `buffer` to the end
// of `messages`, in order, at most `most` of them; a partial frame stays.
// When the frame at the front announces more than `largest` bytes this throws
// VST3LiveWireError, with the messages before it already moved.
void takeMessages(std::string& buffer, std::vector<std::string>& messages, std::uint64_t largest = largestMessage,
                  std::size_t most = std::numeric_limits<std::size_t>::max());
std::vector<std::string> takeMessages(std::string& buffer);

}  // namespace VST3LiveWire

}  // namespace velk
