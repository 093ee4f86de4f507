/*
 * Puts a four-byte length in front of outgoing messages and cuts incoming bytes back into
 * messages. Both framing functions check the size before the length is stored, and reading counts
 * the whole frames, copies them out and then erases them. Nothing is remembered here: the caller's
 * buffer carries an incomplete frame from one call to the next.
 */
#include "VelkCore/Features/Music/Effects/VST3LiveWire.hpp"

#include <optional>

namespace velk::VST3LiveWire {

namespace {

// Needs four bytes from at. The cast through unsigned char matters where char is signed, as a byte
// of 0x80 or more would otherwise spread ones into the higher bits. Bytes 0, 0, 1, 44 give 300.
std::uint64_t announcedLength(const std::string& buffer, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(buffer[at + i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

std::string mebibytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

void checkSendable(std::size_t size) {
    if (size > largestMessage)
        throw VST3LiveWireError(VST3LiveWireError::Case::tooLargeToSend,
                                "The live message of " + std::to_string(size) + " bytes is larger than the " +
                                        mebibytes(largestMessage) + " a message may hold.");
}

// The first four bytes must already be reserved. checkSendable has run before this, so the length
// fits in 32 bits.
void putLength(std::string& frame) {
    const auto length = static_cast<std::uint32_t>(frame.size() - lengthBytes);
    frame[0] = static_cast<char>(length >> 24);
    frame[1] = static_cast<char>(length >> 16);
    frame[2] = static_cast<char>(length >> 8);
    frame[3] = static_cast<char>(length);
}

}  // namespace

std::string framed(std::string_view message) {
    checkSendable(message.size());
    std::string frame;
    frame.reserve(lengthBytes + message.size());
    frame.append(lengthBytes, '\0');
    frame.append(message);
    putLength(frame);
    return frame;
}

std::string framedInPlace(std::string roomAndMessage) {
    // A string shorter than the four reserved bytes wraps to a huge size here and is refused as
    // too large.
    checkSendable(roomAndMessage.size() - lengthBytes);
    putLength(roomAndMessage);
    return roomAndMessage;
}

void takeMessages(std::string& buffer, std::vector<std::string>& messages, std::uint64_t largest, std::size_t most) {
    // The whole frames are counted first, so that the list grows once and
    // each message is one allocation and one copy; one erase at the end:
    // erasing each frame from the front would copy the rest of the buffer
    // once per message.
    std::size_t end = 0;
    std::size_t whole = 0;
    std::optional<std::uint64_t> refused;
    while (whole < most && buffer.size() - end >= lengthBytes) {
        const std::uint64_t length = announcedLength(buffer, end);
        // Judged on the announced length alone, before the body has arrived, so an oversized frame
        // is not waited for.
        if (length > largest) {
            refused = length;
            break;
        }
        // Subtracting from the buffer's size, rather than adding to the length, keeps the
        // comparison from overflowing.
        if (buffer.size() - end - lengthBytes < length) break;
        end += lengthBytes + static_cast<std::size_t>(length);
        ++whole;
    }
    messages.reserve(messages.size() + whole);
    const char* const bytes = buffer.data();
    for (std::size_t at = 0; at < end;) {
        const auto length = static_cast<std::size_t>(announcedLength(buffer, at));
        messages.emplace_back(bytes + at + lengthBytes, length);
        at += lengthBytes + length;
    }
    // Erased before the throw, so messages already moved are not delivered twice. The refused
    // length stays at the front, and another call with the same limit throws again.
    buffer.erase(0, end);
    if (refused)
        throw VST3LiveWireError(VST3LiveWireError::Case::tooLargeToReceive,
                                "The live connection announced a message of " + std::to_string(*refused) +
                                        " bytes, more than the " + std::to_string(largest) + " bytes allowed there.");
}

std::vector<std::string> takeMessages(std::string& buffer) {
    std::vector<std::string> messages;
    takeMessages(buffer, messages);
    return messages;
}

}  // namespace velk::VST3LiveWire
