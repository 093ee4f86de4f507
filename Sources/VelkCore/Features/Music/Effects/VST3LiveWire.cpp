#include "VelkCore/Features/Music/Effects/VST3LiveWire.hpp"

namespace velk::VST3LiveWire {

namespace {

std::uint64_t announcedLength(const std::string& buffer, std::size_t at) {
    const auto byte = [&](std::size_t i) { return static_cast<std::uint64_t>(static_cast<unsigned char>(buffer[at + i])); };
    return byte(0) << 24 | byte(1) << 16 | byte(2) << 8 | byte(3);
}

std::string mebibytes(std::uint64_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

}  // namespace

std::string framed(std::string_view message) {
    if (message.size() > largestMessage)
        throw VST3LiveWireError(VST3LiveWireError::Case::tooLargeToSend,
                                "The live message of " + std::to_string(message.size()) +
                                        " bytes is larger than the " + mebibytes(largestMessage) + " a message may hold.");
    const auto length = static_cast<std::uint32_t>(message.size());
    std::string frame;
    frame.reserve(lengthBytes + message.size());
    frame.push_back(static_cast<char>(length >> 24));
    frame.push_back(static_cast<char>(length >> 16));
    frame.push_back(static_cast<char>(length >> 8));
    frame.push_back(static_cast<char>(length));
    frame.append(message);
    return frame;
}

void takeMessages(std::string& buffer, std::vector<std::string>& messages, std::uint64_t largest, std::size_t most) {
    // One erase at the end: erasing each frame from the front would copy
    // the rest of the buffer once per message.
    std::size_t at = 0;
    std::size_t taken = 0;
    while (taken < most && buffer.size() - at >= lengthBytes) {
        const std::uint64_t length = announcedLength(buffer, at);
        if (length > largest) {
            buffer.erase(0, at);
            throw VST3LiveWireError(VST3LiveWireError::Case::tooLargeToReceive,
                                    "The live connection announced a message of " + std::to_string(length) +
                                            " bytes, more than the " + std::to_string(largest) +
                                            " bytes allowed there.");
        }
        if (buffer.size() - at - lengthBytes < length) break;
        messages.emplace_back(buffer.data() + at + lengthBytes, static_cast<std::size_t>(length));
        at += lengthBytes + static_cast<std::size_t>(length);
        ++taken;
    }
    buffer.erase(0, at);
}

std::vector<std::string> takeMessages(std::string& buffer) {
    std::vector<std::string> messages;
    takeMessages(buffer, messages);
    return messages;
}

}  // namespace velk::VST3LiveWire
