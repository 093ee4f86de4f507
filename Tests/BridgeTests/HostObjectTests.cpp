/*
 * Calls the bridge's host-side VST3 objects directly, with no plug-in module loaded, and reads
 * their state back. Streams, pending edits and parameter changes live on the stack of each test.
 * Messages and attribute lists come out of Host::createInstance as raw pointers holding one
 * reference, so whoever asks for one must release it. Out parameters are often preset to a value
 * the call would not produce, which shows whether a refused call cleared them or left them alone.
 */
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "Bridge/HostObjects.hpp"

namespace {

using namespace Steinberg;
using VelkHost::Stream;

// The largest size and the furthest position a stream accepts, 67108864 bytes. The shift is done
// in int and widened afterwards, so a limit of 2048 or more mebibytes would need a 64-bit operand.
constexpr int64 mebibytes64 = 64 << 20;

TEST(BridgeStream, WritesThatWouldEndPastTheLimitAreRefusedAndChangeNothing) {
    Stream stream;
    std::vector<char> bytes(16, 5);
    // Sixteen bytes from here would end at the limit plus one, the smallest overrun there is. The
    // seek itself is accepted although the stream is empty.
    ASSERT_EQ(stream.seek(mebibytes64 - 15, IBStream::kIBSeekSet, nullptr), kResultOk);
    int32 written = -1;
    EXPECT_EQ(stream.write(bytes.data(), 16, &written), kInvalidArgument);
    // A refused write leaves the count as the caller set it, rather than reporting 0.
    EXPECT_EQ(written, -1);
    int64 size = -1;
    stream.getStreamSize(size);
    // Still 0: moving the position past the end does not grow the stream, and neither does the
    // refused write.
    EXPECT_EQ(size, 0);
    int64 position = -1;
    stream.tell(&position);
    EXPECT_EQ(position, mebibytes64 - 15);
    // One byte would fit at this position, so the refusal comes from the null buffer and not from
    // the limit.
    EXPECT_EQ(stream.write(nullptr, 1, nullptr), kInvalidArgument);
    EXPECT_EQ(stream.write(bytes.data(), -1, nullptr), kInvalidArgument);
}

TEST(BridgeStream, SeeksReachTheLimitAndAWritePastTheEndZeroFillsTheGap) {
    Stream stream;
    char head[2] = {7, 8};
    ASSERT_EQ(stream.write(head, 2, nullptr), kResultOk);
    struct Case {
        int64 offset;
        int32 mode;
        tresult answer;
        int64 position;
    };
    // The cases run in order on one stream of two bytes, each starting where the one before left
    // the position. From the end, 2 - 1 gives 1; from there 1 + 3 gives 4; then 4 - 5 would be
    // negative, so it is refused and the position stays 4. The unknown mode 77 counts from the
    // start: offset 1 gives 1, not 5.
    for (const Case& c : {Case{mebibytes64, IBStream::kIBSeekSet, kResultOk, mebibytes64},
                          Case{mebibytes64 + 1, IBStream::kIBSeekSet, kInvalidArgument, mebibytes64},
                          Case{-1, IBStream::kIBSeekSet, kInvalidArgument, mebibytes64}, Case{-1, IBStream::kIBSeekEnd, kResultOk, 1},
                          Case{3, IBStream::kIBSeekCur, kResultOk, 4}, Case{-5, IBStream::kIBSeekCur, kInvalidArgument, 4},
                          Case{1, 77, kResultOk, 1}}) {
        int64 reported = -1;
        EXPECT_EQ(stream.seek(c.offset, c.mode, &reported), c.answer) << c.offset << " " << c.mode;
        int64 position = -1;
        stream.tell(&position);
        EXPECT_EQ(position, c.position) << c.offset << " " << c.mode;
        // What a refused seek reports is left open; only the position it must not move is checked.
        if (c.answer == kResultOk) {
            EXPECT_EQ(reported, c.position);
        }
    }
    // The stream still holds two bytes, so writing one at position 5 makes it six long, with
    // positions 2 to 4 filled with zeros.
    ASSERT_EQ(stream.seek(5, IBStream::kIBSeekSet, nullptr), kResultOk);
    char tail = 9;
    ASSERT_EQ(stream.write(&tail, 1, nullptr), kResultOk);
    EXPECT_EQ(stream.bytes(), (std::vector<std::uint8_t>{7, 8, 0, 0, 0, 9}));
}

TEST(BridgeStream, ReadsStopAtTheEndAndResizingMovesThePosition) {
    Stream stream(reinterpret_cast<const std::uint8_t*>("abcdef"), 6);
    std::array<char, 8> buffer{};
    int32 read = -1;
    ASSERT_EQ(stream.seek(4, IBStream::kIBSeekSet, nullptr), kResultOk);
    // Only two bytes remain after position 4. A short read is still kResultOk, so a caller has to
    // look at the count to know how much it got.
    EXPECT_EQ(stream.read(buffer.data(), 8, &read), kResultOk);
    EXPECT_EQ(read, 2);
    EXPECT_EQ(std::string(buffer.data(), 2), "ef");
    // Reading at the end is not an error either: it succeeds with a count of 0.
    EXPECT_EQ(stream.read(buffer.data(), 8, &read), kResultOk);
    EXPECT_EQ(read, 0);
    EXPECT_EQ(stream.read(nullptr, 1, &read), kInvalidArgument);
    EXPECT_EQ(stream.read(buffer.data(), -1, &read), kInvalidArgument);

    // The reads left the position at 6. Shrinking to three bytes pulls it back to the new end, so
    // that a following write does not leave a gap.
    EXPECT_EQ(stream.setStreamSize(3), kResultOk);
    int64 position = -1;
    stream.tell(&position);
    EXPECT_EQ(position, 3);
    // Growing fills with zeros: the d and e cut off by the shrink must not come back.
    EXPECT_EQ(stream.setStreamSize(5), kResultOk);
    EXPECT_EQ(stream.bytes(), (std::vector<std::uint8_t>{'a', 'b', 'c', 0, 0}));
    EXPECT_EQ(stream.setStreamSize(-1), kInvalidArgument);
    EXPECT_EQ(stream.setStreamSize(mebibytes64 + 1), kInvalidArgument);
    EXPECT_EQ(stream.tell(nullptr), kInvalidArgument);
}

TEST(BridgeStream, TheSizeableInterfaceIsTheSameStream) {
    Stream stream;
    void* sizeable = nullptr;
    ASSERT_EQ(stream.queryInterface(ISizeableStream::iid, &sizeable), kResultOk);
    // A cast from void* adjusts nothing, so queryInterface has to hand out the address of the
    // ISizeableStream base itself, not that of the whole object.
    ASSERT_EQ(static_cast<ISizeableStream*>(sizeable)->setStreamSize(10), kResultOk);
    EXPECT_EQ(stream.bytes().size(), 10u);
    void* base = nullptr;
    EXPECT_EQ(static_cast<ISizeableStream*>(sizeable)->queryInterface(IBStream::iid, &base), kResultOk);
    // Asking through the second interface leads back to the same object, so both views share one
    // buffer.
    EXPECT_EQ(base, static_cast<IBStream*>(&stream));
    // Starts non-null so that the check below proves a failed query clears the pointer.
    void* other = &stream;
    EXPECT_EQ(stream.queryInterface(Vst::IMessage::iid, &other), kNoInterface);
    EXPECT_EQ(other, nullptr);
    EXPECT_EQ(stream.queryInterface(IBStream::iid, nullptr), kInvalidArgument);
}

TEST(BridgeHost, TheHostNamesItselfAndMakesOnlyMessagesAndAttributeLists) {
    VelkHost::Host host;
    Vst::String128 name;
    // The name is eight characters long, so the zero belongs at index 8. The filler left at index
    // 9 shows that nothing is written behind it.
    std::fill(std::begin(name), std::end(name), u'x');
    ASSERT_EQ(host.getName(name), kResultOk);
    EXPECT_EQ(std::u16string(name), u"Tessmere");
    EXPECT_EQ(name[8], 0);
    EXPECT_EQ(name[9], u'x');

    TUID message, attributes;
    Vst::IMessage::iid.toTUID(message);
    Vst::IAttributeList::iid.toTUID(attributes);
    struct Case {
        const char* name;
        TUID* cid;
        TUID* iid;
        tresult answer;
    };
    for (const Case& c : {Case{"message", &message, &message, kResultOk},
                          Case{"attributes", &attributes, &attributes, kResultOk},
                          Case{"message class, list interface", &message, &attributes, kNoInterface},
                          Case{"list class, message interface", &attributes, &message, kNoInterface}}) {
        SCOPED_TRACE(c.name);
        // Preset to a valid address, so a null afterwards can only come from createInstance
        // clearing it on refusal.
        void* made = &host;
        EXPECT_EQ(host.createInstance(*c.cid, *c.iid, &made), c.answer);
        if (c.answer == kResultOk) {
            ASSERT_NE(made, nullptr);
            // A count of 0 shows that the new object carried exactly one reference, the caller's.
            EXPECT_EQ(static_cast<FUnknown*>(made)->release(), 0u);
        } else {
            EXPECT_EQ(made, nullptr);
        }
    }
    EXPECT_EQ(host.createInstance(message, message, nullptr), kInvalidArgument);
}

TEST(BridgeHost, PerformEditKeepsTheLatestValueOfEachParameter) {
    VelkHost::PendingEdits edits;
    // The handler writes into this map, so the map is declared first and outlives it.
    VelkHost::Handler handler(edits);
    handler.performEdit(3, 0.25);
    handler.performEdit(3, 0.5);
    handler.performEdit(4, 1.0);
    // The second edit of parameter 3 replaces 0.25 with 0.5 instead of adding an entry.
    EXPECT_EQ(edits, (VelkHost::PendingEdits{{3, 0.5}, {4, 1.0}}));
    void* found = nullptr;
    EXPECT_EQ(handler.queryInterface(Vst::IComponentHandler::iid, &found), kResultOk);
    EXPECT_EQ(found, &handler);
}

// Gives an empty list with one reference, which the caller must release. The host is gone once
// this returns, so the list has to work without it.
Vst::IAttributeList* newAttributes() {
    VelkHost::Host host;
    TUID id;
    Vst::IAttributeList::iid.toTUID(id);
    void* made = nullptr;
    host.createInstance(id, id, &made);
    return static_cast<Vst::IAttributeList*>(made);
}

TEST(BridgeAttributes, StringsAreCutToTheBufferAndNeedRoomForTheZero) {
    Vst::IAttributeList* list = newAttributes();
    ASSERT_EQ(list->setString("word", u"velk"), kResultOk);
    Vst::TChar buffer[8];
    std::fill(std::begin(buffer), std::end(buffer), u'x');
    // The size counts bytes, not characters, and a TChar takes two. Two bytes hold just the
    // terminating zero, one byte holds nothing and fails, and six hold "ve" and its zero.
    EXPECT_EQ(list->getString("word", buffer, 2), kResultOk);
    EXPECT_EQ(buffer[0], 0);
    EXPECT_EQ(buffer[1], u'x');
    EXPECT_EQ(list->getString("word", buffer, 1), kResultFalse);
    EXPECT_EQ(list->getString("word", buffer, 6), kResultOk);
    EXPECT_EQ(std::u16string(buffer), u"ve");
    EXPECT_EQ(list->getString("word", buffer, sizeof buffer), kResultOk);
    EXPECT_EQ(std::u16string(buffer), u"velk");
    EXPECT_EQ(list->getString("other", buffer, sizeof buffer), kResultFalse);
    // A null key reads like a missing one, while the setters below refuse it as an invalid
    // argument.
    EXPECT_EQ(list->getString(nullptr, buffer, sizeof buffer), kResultFalse);
    EXPECT_EQ(list->setString("word", nullptr), kInvalidArgument);
    EXPECT_EQ(list->setString(nullptr, u"x"), kInvalidArgument);
    list->release();
}

TEST(BridgeAttributes, NumbersAndBinariesAreStoredAndReplaced) {
    Vst::IAttributeList* list = newAttributes();
    int64 number = 0;
    double real = 0;
    EXPECT_EQ(list->getInt("n", number), kResultFalse);
    EXPECT_EQ(list->setInt("n", 1), kResultOk);
    EXPECT_EQ(list->setInt("n", -7), kResultOk);
    EXPECT_EQ(list->getInt("n", number), kResultOk);
    EXPECT_EQ(number, -7);
    EXPECT_EQ(list->setFloat("f", 0.5), kResultOk);
    EXPECT_EQ(list->getFloat("f", real), kResultOk);
    EXPECT_EQ(real, 0.5);
    // "n" holds an integer, and a getter does not convert: asking for another type answers as if
    // the key were missing.
    EXPECT_EQ(list->getFloat("n", real), kResultFalse);
    EXPECT_EQ(list->setInt(nullptr, 1), kInvalidArgument);
    EXPECT_EQ(list->setFloat(nullptr, 1), kInvalidArgument);

    const char bytes[3] = {1, 2, 3};
    EXPECT_EQ(list->setBinary("b", bytes, 3), kResultOk);
    const void* data = nullptr;
    uint32 size = 0;
    ASSERT_EQ(list->getBinary("b", data, size), kResultOk);
    EXPECT_EQ(size, 3u);
    EXPECT_EQ(std::memcmp(data, bytes, 3), 0);
    // The list keeps its own copy, so the caller's array may go away after setBinary.
    EXPECT_NE(data, bytes);
    // A null pointer is accepted with size 0 and stores an empty binary, which is still found.
    // With size 1 it is refused.
    EXPECT_EQ(list->setBinary("b", nullptr, 0), kResultOk);
    EXPECT_EQ(list->getBinary("b", data, size), kResultOk);
    EXPECT_EQ(size, 0u);
    EXPECT_EQ(list->setBinary("b", nullptr, 1), kInvalidArgument);
    EXPECT_EQ(list->getBinary(nullptr, data, size), kResultFalse);
    list->release();
}

TEST(BridgeMessages, AMessageReleasedFromTwoThreadsIsFreedOnce) {
    VelkHost::Host host;
    TUID id;
    Vst::IMessage::iid.toTUID(id);
    // One round could pass by lucky timing, so the race is run 200 times on fresh messages.
    for (int round = 0; round < 200; ++round) {
        void* made = nullptr;
        ASSERT_EQ(host.createInstance(id, id, &made), kResultOk);
        auto* message = static_cast<Vst::IMessage*>(made);
        message->setMessageID("m");
        void* again = nullptr;
        // Takes a second reference, so that each thread has one to drop.
        ASSERT_EQ(message->queryInterface(Vst::IMessage::iid, &again), kResultOk);
        std::atomic<int> freed{0};
        auto drop = [&] {
            // Exactly one of the two releases may see 0. If the count were not changed atomically,
            // both or neither could.
            if (message->release() == 0) ++freed;
        };
        std::thread a(drop), b(drop);
        a.join();
        b.join();
        ASSERT_EQ(freed.load(), 1);
    }
}

TEST(BridgeMessages, AMessageKeepsItsIDAndItsAttributeList) {
    VelkHost::Host host;
    TUID id;
    Vst::IMessage::iid.toTUID(id);
    void* made = nullptr;
    ASSERT_EQ(host.createInstance(id, id, &made), kResultOk);
    auto* message = static_cast<Vst::IMessage*>(made);
    // A message without an ID gives an empty string rather than null, and setting null goes back
    // to that.
    EXPECT_STREQ(message->getMessageID(), "");
    message->setMessageID("greeting");
    EXPECT_STREQ(message->getMessageID(), "greeting");
    message->setMessageID(nullptr);
    EXPECT_STREQ(message->getMessageID(), "");
    Vst::IAttributeList* list = message->getAttributes();
    ASSERT_NE(list, nullptr);
    // The message hands out the same list each time and keeps ownership, so the list is not
    // released here.
    EXPECT_EQ(list, message->getAttributes());
    EXPECT_EQ(list->setInt("n", 2), kResultOk);
    EXPECT_EQ(message->release(), 0u);
}

TEST(BridgeChanges, QueuesHoldOnePointAtTheStart) {
    VelkHost::Changes changes;
    // Parameter 4 with the value 0.25, which becomes the queue's single point at sample offset 0.
    changes.queues.emplace_back(4, 0.25);
    EXPECT_EQ(changes.getParameterCount(), 1);
    EXPECT_EQ(changes.getParameterData(-1), nullptr);
    EXPECT_EQ(changes.getParameterData(1), nullptr);
    Vst::IParamValueQueue* queue = changes.getParameterData(0);
    ASSERT_NE(queue, nullptr);
    EXPECT_EQ(queue->getParameterId(), 4u);
    EXPECT_EQ(queue->getPointCount(), 1);
    int32 offset = -1;
    Vst::ParamValue value = 0;
    EXPECT_EQ(queue->getPoint(0, offset, value), kResultOk);
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(value, 0.25);
    EXPECT_EQ(queue->getPoint(1, offset, value), kInvalidArgument);
    int32 index = 0;
    // A plug-in can read these changes but not add to them: both adding calls refuse, even for
    // parameter 4, which already has a queue.
    EXPECT_EQ(queue->addPoint(0, 0.5, index), kNotImplemented);
    EXPECT_EQ(changes.addParameterData(4, index), nullptr);
}

}  // namespace
