#pragma once

#include <cstddef>
#include <cstdint>
#include <limits>
#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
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

// A frame held as its parts: texts, and plug-in states whose Base64 is made
// only as the frame is copied out, a stretch at a time, so a sender of
// megabytes of state never builds the whole text. The bytes copied out are
// exactly the frame's text. States are read where they lie: whatever owns
// them is kept with the parts.
class Parts {
public:
    Parts() = default;
    // A frame already whole.
    explicit Parts(std::string frame);

    void appendText(std::string_view text);
    void appendText(std::string&& text);
    void appendBase64(std::span<const std::uint8_t> bytes);
    void keep(std::shared_ptr<const void> owner) { owners_.push_back(std::move(owner)); }
    // Fills in the length in the first `lengthBytes` bytes of the first text
    // part. Throws VST3LiveWireError above `largestMessage`.
    void putLength();

    std::size_t size() const { return size_; }
    // The frame's bytes from `offset`, at most `capacity` of them, written at
    // `to`; how many were written.
    std::size_t copy(std::size_t offset, char* to, std::size_t capacity) const;
    // The frame's bytes, when all of them are one text already, else null.
    const std::string* whole() const;
    std::string joined() &&;

private:
    struct Part {
        std::string text;
        std::span<const std::uint8_t> bytes;
        bool isBase64 = false;
        std::size_t size() const;
    };
    std::vector<Part> parts_;
    std::vector<std::shared_ptr<const void>> owners_;
    std::size_t size_ = 0;
};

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

// The frame of a record given over, in parts when it has them: its states
// are read from the record, which the parts keep.
template <class Record>
Parts frameParts(Record&& record) {
    if constexpr (requires { record.encodedParts(); }) {
        auto held = std::make_shared<const std::remove_cvref_t<Record>>(std::forward<Record>(record));
        Parts parts = held->encodedParts();
        parts.keep(std::move(held));
        return parts;
    } else {
        return Parts(frame(record));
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
