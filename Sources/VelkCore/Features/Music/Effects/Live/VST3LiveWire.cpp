/*
 * Builds and splits frames of four length bytes followed by the message. On the sending side a
 * frame is either one string or a list of parts whose Base64 is produced during the copy; the
 * length goes in last, once the total is known and has passed the size check. On the receiving
 * side the caller keeps one growing buffer, and whole frames are cut from its front while an
 * incomplete one waits for more bytes.
 */
#include "VelkCore/Features/Music/Effects/Live/VST3LiveWire.hpp"

#include <algorithm>
#include <cstring>
#include <optional>

#include "VelkCore/Support/Crypto/PostQuantumSignature.hpp"

namespace velk::VST3LiveWire {

namespace {

// Needs four readable bytes at `at`; callers check that first. The bytes 00 00 01 02 give 258.
std::uint64_t announcedLength(const std::string& buffer, std::size_t at) {
    // Where char is signed, a byte of 0x80 or more would widen to a huge number without the step
    // through unsigned char.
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

// `size` counts the four length bytes too, so a frame of 262 bytes announces 258. Callers run
// checkSendable first, which keeps the narrowing to 32 bits lossless.
void writeLength(std::string& frame, std::size_t size) {
    const auto length = static_cast<std::uint32_t>(size - lengthBytes);
    frame[0] = static_cast<char>(length >> 24);
    frame[1] = static_cast<char>(length >> 16);
    frame[2] = static_cast<char>(length >> 8);
    frame[3] = static_cast<char>(length);
}

// The Base64 text of `bytes` from character `from`, at most `capacity`
// characters: whole groups of four encoded straight into place, a group cut
// by either end through a stretch of four.
std::size_t copyBase64(std::span<const std::uint8_t> bytes, std::size_t from, char* to, std::size_t capacity) {
    // `from` must lie inside the encoded text. Example: 9 bytes encode to 12 characters; from 5
    // with capacity 6, `end` is 11, the first step copies characters 5 to 7, the middle step finds
    // no whole group, and the last copies 8 to 10.
    const std::size_t end = std::min(Base64::encodedSize(bytes.size()), from + capacity);
    const auto groupText = [&](std::size_t group, char* four) {
        Base64::encodeInto(bytes.subspan(3 * group, std::min<std::size_t>(3, bytes.size() - 3 * group)), four);
    };
    std::size_t at = from;
    if (at % 4 != 0 && at < end) {
        char four[4];
        groupText(at / 4, four);
        const std::size_t n = std::min(end, (at / 4 + 1) * 4) - at;
        std::memcpy(to, four + at % 4, n);
        to += n;
        at += n;
    }
    if (const std::size_t wholeEnd = end / 4 * 4; wholeEnd > at) {
        const std::size_t first = at / 4 * 3;
        // When the last group is padded, fewer than three bytes stand behind it, so the byte count
        // is capped: 4 bytes make 8 characters, and 8 / 4 * 3 would ask for 6.
        Base64::encodeInto(bytes.subspan(first, std::min(wholeEnd / 4 * 3, bytes.size()) - first), to);
        to += wholeEnd - at;
        at = wholeEnd;
    }
    if (end > at) {
        char four[4];
        groupText(at / 4, four);
        std::memcpy(to, four, end - at);
        at = end;
    }
    return at - from;
}

}  // namespace

std::size_t Parts::Part::size() const { return isBase64 ? Base64::encodedSize(bytes.size()) : text.size(); }

Parts::Parts(std::string frame) : size_(frame.size()) { parts_.push_back(Part{std::move(frame), {}, false}); }

void Parts::appendText(std::string_view text) {
    // Neighbouring texts merge into one part, so a frame made of text alone stays a single part
    // and whole() can hand it out uncopied.
    if (parts_.empty() || parts_.back().isBase64) parts_.push_back(Part{});
    parts_.back().text.append(text);
    size_ += text.size();
}

void Parts::appendText(std::string&& text) {
    // Counted before the move, since a moved-from string no longer has a dependable size.
    size_ += text.size();
    if (parts_.empty() || parts_.back().isBase64) {
        parts_.push_back(Part{std::move(text), {}, false});
    } else {
        parts_.back().text.append(text);
    }
}

// Only the span is stored, so the bytes must stay alive and unchanged until the last copy. The
// size grows by the encoded length, not by the byte count.
void Parts::appendBase64(std::span<const std::uint8_t> bytes) {
    parts_.push_back(Part{{}, bytes, true});
    size_ += parts_.back().size();
}

// The first part must be text that begins with four placeholder bytes, which are overwritten here.
// Call it after the last append, because later appends do not update the length.
void Parts::putLength() {
    checkSendable(size_ - lengthBytes);
    writeLength(parts_.front().text, size_);
}

// Each call walks the parts from the first, so a sender can resume at any offset; one at or past
// the end yields 0. With parts of 10 and 8 characters, offset 7 and capacity 6 take three
// characters from each.
std::size_t Parts::copy(std::size_t offset, char* to, std::size_t capacity) const {
    std::size_t written = 0;
    std::size_t partStart = 0;
    for (const Part& part : parts_) {
        const std::size_t partSize = part.size();
        if (written == capacity) break;
        if (offset + written < partStart + partSize) {
            const std::size_t inside = offset + written - partStart;
            const std::size_t room = capacity - written;
            if (part.isBase64) {
                written += copyBase64(part.bytes, inside, to + written, room);
            } else {
                const std::size_t n = std::min(room, partSize - inside);
                std::memcpy(to + written, part.text.data() + inside, n);
                written += n;
            }
        }
        partStart += partSize;
    }
    return written;
}

const std::string* Parts::whole() const {
    return parts_.size() == 1 && !parts_.front().isBase64 ? &parts_.front().text : nullptr;
}

std::string Parts::joined() && {
    // A single text is moved out without a copy; otherwise the string is allocated once at its
    // full size and filled.
    if (whole()) return std::move(parts_.front().text);
    std::string text(size_, '\0');
    copy(0, text.data(), size_);
    return text;
}

std::string framed(std::string_view message) {
    checkSendable(message.size());
    std::string frame;
    frame.reserve(lengthBytes + message.size());
    frame.append(lengthBytes, '\0');
    frame.append(message);
    writeLength(frame, frame.size());
    return frame;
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
        // Judged from the length bytes alone, before any of the message has to arrive, so an
        // oversized frame is never waited for.
        if (length > largest) {
            refused = length;
            break;
        }
        // `end` never passes the buffer's size, so the subtraction cannot wrap. In a buffer of 15
        // bytes whose frames announce 5 and 10, the first ends at 9, and the second has 2 of its
        // 10 bytes and stays.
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
    // Erasing comes before the throw, so messages already handed over are not delivered twice. The
    // refused frame stays at the front, and another call with the same limit throws again.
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
