/*
 * Covers the messages exchanged for live playback, from raw bytes up to whole records. A frame is
 * a four-byte length, highest byte first, followed by the text of one message; takeMessages
 * removes complete frames from a buffer and leaves an unfinished one for the next read. Hello,
 * command and status records travel as JSON inside such frames. The later tests hold the fast path
 * for long plug-in states to the exact text, errors and reading order of the plain JSON path.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Music/Effects/EffectsJson.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveCommand.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveStatus.hpp"
#include "VelkCore/Features/Music/Effects/Live/VST3LiveWire.hpp"

namespace velk {
namespace {

using WireJson = nlohmann::json;
using Operation = VST3LiveCommand::Operation;

// One UUID in both cases. Records accept either and read back the upper-case form, so a test that
// sends the lower one must expect the upper.
const std::string liveUpper = "0F8FAD5B-D9CB-469F-A165-70867728950E";
const std::string liveLower = "0f8fad5b-d9cb-469f-a165-70867728950e";

std::vector<std::string> wireStream(int count) {
    std::vector<std::string> messages;
    // Lengths run 0, 37, 74 and so on, wrapping at 300: message 8 has 296 characters and message 9
    // has 33. The first is empty, so streams include a frame that is nothing but its length.
    for (int i = 0; i < count; ++i) messages.push_back(std::string(static_cast<std::size_t>(i * 37 % 300), 'a' + i % 26));
    return messages;
}

std::string framedAll(const std::vector<std::string>& messages) {
    std::string bytes;
    for (const std::string& message : messages) bytes += VST3LiveWire::framed(message);
    return bytes;
}

TEST(LiveWire, TwoFramesInOneReadGiveTwoMessagesInOrder) {
    std::string buffer = VST3LiveWire::framed("{\"a\":1}") + VST3LiveWire::framed("second");
    EXPECT_EQ(VST3LiveWire::takeMessages(buffer), (std::vector<std::string>{"{\"a\":1}", "second"}));
    EXPECT_TRUE(buffer.empty());
    // The length 6 must be given, because the literal starts with zero bytes and would otherwise
    // end at the first one.
    EXPECT_EQ(VST3LiveWire::framed("xy"), std::string("\0\0\0\2xy", 6));
}

TEST(LiveWire, EverySplitOfAStreamGivesTheSameMessages) {
    const std::vector<std::string> messages = wireStream(20);
    const std::string bytes = framedAll(messages);
    // Both ends are included, so one of the two reads may be empty. The 20 messages make 2,830
    // bytes of text and 80 of lengths, and cuts fall inside lengths as well as texts.
    for (std::size_t cut = 0; cut <= bytes.size(); ++cut) {
        std::string buffer = bytes.substr(0, cut);
        std::vector<std::string> got = VST3LiveWire::takeMessages(buffer);
        buffer += bytes.substr(cut);
        for (std::string& message : VST3LiveWire::takeMessages(buffer)) got.push_back(std::move(message));
        ASSERT_EQ(got, messages) << "cut at " << cut;
        ASSERT_TRUE(buffer.empty());
    }
    // One byte at a time: a message comes only with its last byte.
    std::string buffer;
    std::vector<std::string> got;
    // The buffer has to survive between calls, since it holds the part of a frame read so far. The
    // first message is complete with its fourth zero byte.
    for (const char byte : bytes) {
        buffer.push_back(byte);
        for (std::string& message : VST3LiveWire::takeMessages(buffer)) got.push_back(std::move(message));
    }
    EXPECT_EQ(got, messages);
}

TEST(LiveWire, AnEmptyFrameIsAnEmptyMessageThatNoRecordReads) {
    std::string buffer("\0\0\0\0", 4);
    // An empty frame is valid framing, so it yields a message; it is the records that refuse it,
    // as empty text is not JSON.
    EXPECT_EQ(VST3LiveWire::takeMessages(buffer), std::vector<std::string>{""});
    EXPECT_THROW(VST3LiveHello::decoded(""), EffectsJsonError);
    EXPECT_THROW(VST3LiveCommand::decoded(""), EffectsJsonError);
    EXPECT_THROW(VST3LiveStatus::decoded(""), EffectsJsonError);
}

TEST(LiveWire, AFrameAboveTheBoundIsRefusedRatherThanBuffered) {
    // Four bytes of 0xFF announce 4,294,967,295 bytes. Waiting for them would let the buffer grow
    // without an end in sight, so the length is refused as soon as it is read.
    std::string buffer = VST3LiveWire::framed("before") + std::string("\xFF\xFF\xFF\xFF", 4) + "rest";
    std::vector<std::string> messages;
    // This form fills a list of the caller's, so the message completed before the bad frame is
    // kept although the call throws.
    EXPECT_THROW(VST3LiveWire::takeMessages(buffer, messages), VST3LiveWireError);
    EXPECT_EQ(messages, std::vector<std::string>{"before"});
    // The bound is the caller's: a greeting may hold far less.
    std::string greeting = VST3LiveWire::framed(std::string(VST3LiveWire::largestGreeting + 1, ' '));
    messages.clear();
    EXPECT_THROW(VST3LiveWire::takeMessages(greeting, messages, VST3LiveWire::largestGreeting), VST3LiveWireError);
    // Ten bytes are the length and six characters of text, far from a complete frame.
    greeting.resize(10);  // the length alone is enough to refuse
    EXPECT_THROW(VST3LiveWire::takeMessages(greeting, messages, VST3LiveWire::largestGreeting), VST3LiveWireError);
    // The sender is held to the bound too, so an oversized message fails where it is made.
    EXPECT_THROW(VST3LiveWire::framed(std::string(VST3LiveWire::largestMessage + 1, ' ')), VST3LiveWireError);
}

TEST(LiveRecords, UsableRateKeepsSpeedsInRange) {
    const float infinity = std::numeric_limits<float>::infinity();
    // Zero, negative and non-finite rates become 1, so infinity does not end up at the upper
    // limit. Usable ones are clamped to between 1/32 = 0.03125 and 32: 0.01 is raised and 100 is
    // lowered.
    const std::pair<float, float> cases[] = {
        {0, 1}, {-1, 1}, {std::nanf(""), 1}, {infinity, 1}, {-infinity, 1}, {0.01f, 0.03125f}, {100, 32}, {0.5f, 0.5f},
    };
    for (const auto& [rate, usable] : cases) EXPECT_EQ(VST3LiveCommand::usableRate(rate), usable) << rate;
}

TEST(LiveRecords, StartOffsetIsMeasuredFromTheTrimmedRegion) {
    struct Case {
        std::optional<double> startAt;
        std::optional<double> trimStart;
        double offset;
    };
    // The offset is the start less the trim's start, and not below 0: 5 - 2 = 3, while 1 - 2 gives
    // 0. A negative trim start counts as 0, so 5 stays 5 rather than 6. Without a trim the start
    // is used as it is, and a start that is not finite gives 0.
    const Case cases[] = {
        {std::nullopt, 2, 0}, {5, 2, 3}, {1, 2, 0}, {5, -1, 5}, {std::numeric_limits<double>::infinity(), 2, 0},
        {std::nan(""), std::nullopt, 0}, {4, std::nullopt, 4},
    };
    for (const Case& c : cases) {
        VST3LiveCommand command(Operation::play);
        command.startAt = c.startAt;
        if (c.trimStart) command.trim = SampleTrim(*c.trimStart, 10, 0);
        // In the failure text -99 marks a value that is absent.
        EXPECT_EQ(command.startOffsetSeconds(), c.offset) << c.startAt.value_or(-99) << " " << c.trimStart.value_or(-99);
    }
}

TEST(LiveRecords, ACommandIsWrittenWithItsOperationAndTheSixDefaults) {
    // Optional fields that are not set are left out altogether instead of being written as null.
    // Comparing parsed values makes the order of keys irrelevant, and 1 equals 1.0.
    EXPECT_EQ(WireJson::parse(VST3LiveCommand(Operation::stop).encoded()),
              (WireJson{{"operation", "stop"}, {"rate", 1}, {"pitchCents", 0}, {"gainDB", 0}, {"volume", 1},
                        {"tailSeconds", 2}, {"loops", false}}));
    for (const Operation operation : {Operation::play, Operation::stop, Operation::edit, Operation::update,
                                      Operation::volume, Operation::snapshot, Operation::closeEditor}) {
        const VST3LiveCommand command(operation);
        EXPECT_EQ(VST3LiveCommand::decoded(command.encoded()), command) << toString(operation);
        // The two name functions must stay inverse to each other, or an operation that is written
        // could not be read back.
        EXPECT_EQ(liveOperationFrom(toString(operation)), operation);
    }
    // A 32-bit value is written as itself, not as the double nearest it.
    VST3LiveCommand quieter(Operation::volume);
    quieter.volume = 0.1f;
    // Widened to a double, 0.1f would be written as 0.10000000149011612.
    EXPECT_EQ(WireJson::parse(quieter.encoded())["volume"].dump(), "0.1");
}

TEST(LiveRecords, EveryFieldOfACommandAndAStatusTravels) {
    VST3LiveCommand play(Operation::play);
    play.requestID = liveLower;
    play.source = "/samples/kick drum.wav";
    SampleEdit edit;
    edit.gainDB = -3;
    play.trim = SampleTrim(0.5, 2, 0.1, edit);
    play.sampleID = -42;
    play.effectID = liveUpper;
    EffectSlot slot;
    slot.id = liveUpper;
    slot.plugin = {"/p/Echo.vst3", "ABCD", "Echo", PluginKind::effect};
    slot.parameters = {{7, "Mix", 0.25, 0}};
    slot.componentState = std::vector<std::uint8_t>{1, 2, 3};
    play.chain = EffectChain{slot};
    play.rate = 1.5f;
    play.pitchCents = -250;
    play.gainDB = 4.5f;
    play.volume = 0.75f;
    play.tailSeconds = 3.25;
    play.loops = true;
    play.startAt = 1.25;
    VST3LiveCommand expected = play;
    // The request id is the one field that differs after the trip, because reading turns it into
    // upper case.
    expected.requestID = liveUpper;
    EXPECT_EQ(VST3LiveCommand::decoded(play.encoded()), expected);

    VST3LiveStatus status{liveLower, liveUpper, 9, 2.5, EffectChain{slot}, "Nothing plays."};
    VST3LiveStatus read = VST3LiveStatus::decoded(status.encoded());
    EXPECT_EQ(read.requestID, liveUpper);
    // Putting the lower case back lets one comparison cover the remaining fields.
    read.requestID = liveLower;
    EXPECT_EQ(read, status);
}

TEST(LiveRecords, LargeStatesTravelAsTheJsonLibraryWritesThem) {
    // Megabytes of state go around the JSON library's character-at-a-time
    // escaper and lexer; the text on the wire stays the library's own, also
    // when another string has the form of what stands in for a state.
    const auto stateOf = [](std::size_t size, int seed) {
        std::vector<std::uint8_t> bytes(size);
        // 131 is odd, so a run of 256 bytes takes on each byte value once.
        for (std::size_t i = 0; i < size; ++i) bytes[i] = static_cast<std::uint8_t>(i * 131 + seed);
        return bytes;
    };
    const auto slotNamed = [&](const std::string& name, int seed) {
        EffectSlot slot;
        slot.id = liveUpper;
        slot.plugin = {"/p/Echo.vst3", "ABCD", name, PluginKind::effect};
        // The seed also changes the length: 3001, 3002 and 3003 bytes leave 1, 2 and 0 over a
        // multiple of three, so the Base64 text ends with two, one or no padding characters.
        slot.componentState = stateOf(3000 + static_cast<std::size_t>(seed), seed);
        slot.controllerState = stateOf(800, seed + 1);  // Base64 of 1,068 characters
        return slot;
    };
    // Has the form of the text that takes the place of a long state while the library writes the
    // rest. Used as a plug-in name or an error, it must come through unchanged and not be replaced
    // by a state.
    const std::string standInForm = "\x01velk-long-text-0\x01";
    const struct {
        const char* what;
        EffectChain chain;
        std::optional<std::string> error;
    } cases[] = {
        {"two slots", EffectChain{slotNamed("Echo", 1), slotNamed("Verb", 2)}, std::nullopt},
        {"a name like the stand-in", EffectChain{slotNamed("Echo", 1), slotNamed(standInForm, 2)}, std::nullopt},
        {"an error like the stand-in", EffectChain{slotNamed("Echo", 3)}, standInForm},
        // Long texts that are not Base64 go through the library: a character
        // it escapes or a letter outside ASCII in a run of plain ones, or last.
        {"a long name with escapes inside",
         EffectChain{slotNamed(std::string(700, 'A') + "\"\\\x01\u00E9" + std::string(700, 'b'), 4)}, std::nullopt},
        {"a long name with an escape last", EffectChain{slotNamed(std::string(1030, '+') + "\x7F\n", 5)}, std::nullopt},
        {"a long error with a space", EffectChain{slotNamed("Echo", 6)}, std::string(1040, '/') + " " + std::string(9, '=')},
    };
    for (const auto& c : cases) {
        VST3LiveStatus status{liveUpper, std::nullopt, std::nullopt, 1.5, c.chain, c.error};
        // Built by the library alone as the reference. Its objects keep their keys sorted, so the
        // comparison of texts below also fixes the order: chain, duration, error, requestID.
        WireJson expected = WireJson::object();
        expected["requestID"] = liveUpper;
        expected["duration"] = 1.5;
        expected["chain"] = WireJson::array();
        for (const EffectSlot& slot : c.chain) expected["chain"].push_back(WireJson::parse(EffectsJson::encode(slot)));
        if (c.error) expected["error"] = *c.error;
        const std::string text = status.encoded();
        EXPECT_EQ(text, expected.dump()) << c.what;
        // The frame is written whole, states placed straight into it.
        EXPECT_EQ(VST3LiveWire::frame(status), VST3LiveWire::framed(expected.dump())) << c.what;
        // In parts, copied out in stretches of any length as a sender does,
        // cutting the states' groups of four anywhere: the same bytes.
        const VST3LiveWire::Parts parts = status.encodedParts();
        // The first four lengths are no multiple of four, so cuts wander through the Base64
        // groups; the last is larger than these frames and copies them in one go.
        for (const std::size_t stretch : {std::size_t{1}, std::size_t{3}, std::size_t{5}, std::size_t{61}, std::size_t{65536}}) {
            std::string copied;
            std::vector<char> room(stretch);
            while (copied.size() < parts.size()) {
                // The first argument is the position in the whole frame, so a sender can resume
                // after a partial write by passing the number of bytes already out.
                const std::size_t n = parts.copy(copied.size(), room.data(), stretch);
                // A copy that returned 0 would keep this loop running forever, so the test stops
                // here.
                ASSERT_GT(n, 0u) << c.what << " " << stretch;
                copied.append(room.data(), n);
            }
            EXPECT_EQ(copied, VST3LiveWire::framed(expected.dump())) << c.what << " " << stretch;
        }
        EXPECT_EQ(VST3LiveStatus::decoded(text), status) << c.what;

        // The same chain goes through a command, since both kinds of record carry states and have
        // to frame them alike.
        VST3LiveCommand update(Operation::update);
        update.chain = c.chain;
        EXPECT_EQ(VST3LiveWire::frame(update), VST3LiveWire::framed(update.encoded())) << c.what;
        EXPECT_EQ(VST3LiveCommand::decoded(update.encoded()), update) << c.what;
    }

    // A text that is not JSON says so as it always did, long strings or not.
    const std::string longText(2000, 'A');
    // The first text lacks its closing brace and the second has a stray letter after the string.
    // Both are broken only behind the long text, so it has to be passed over before the error is
    // found.
    for (const std::string& text : {"{\"chain\":\"" + longText + "\"", "{\"chain\":\"" + longText + "\" x}"}) {
        // The slot reader's message for the same text serves as the reference, which avoids
        // repeating the parser's wording here.
        std::string expectedError;
        try {
            (void)EffectsJson::decodeSlot(text);
        } catch (const EffectsJsonError& error) {
            expectedError = error.what();
        }
        try {
            (void)VST3LiveStatus::decoded(text);
            ADD_FAILURE() << text.substr(0, 20);
        } catch (const EffectsJsonError& error) {
            EXPECT_EQ(std::string(error.what()), expectedError);
        }
    }
}

TEST(LiveRecords, ABadLongStateIsReportedInTheOrderTheSlotIsRead) {
    // Long states are decoded from the message's text in place; a bad one
    // is named as the slot reader names it, after the slot's other values.
    EffectSlot slot;
    slot.id = liveUpper;
    slot.plugin = {"/p/Echo.vst3", "ABCD", "Echo", PluginKind::effect};
    slot.componentState = std::vector<std::uint8_t>(3000, 7);
    slot.controllerState = std::vector<std::uint8_t>(3000, 9);
    // A valid status as JSON; the cases below each change a copy of its only slot.
    const WireJson good = WireJson::parse(VST3LiveStatus{std::nullopt, std::nullopt, std::nullopt, 1, EffectChain{slot}, std::nullopt}.encoded());
    std::string broken = good["chain"][0]["componentState"].get<std::string>();
    // 3000 bytes encode to 4000 characters without padding. Position 100 starts a group of four,
    // where a padding character cannot stand.
    broken[100] = '=';  // still of Base64's characters, but no Base64
    const struct {
        const char* what;
        std::function<void(WireJson&)> change;
        std::string named;  // the value the sentence names
    } cases[] = {
        {"a bad component state", [&](WireJson& slotValue) { slotValue["componentState"] = broken; },
         "chain[0].componentState"},
        {"a bad controller state", [&](WireJson& slotValue) { slotValue["controllerState"] = broken; },
         "chain[0].controllerState"},
        {"both bad", [&](WireJson& slotValue) { slotValue["componentState"] = slotValue["controllerState"] = broken; },
         "chain[0].componentState"},
        {"a bad component state before a controller state that is no text",
         [&](WireJson& slotValue) {
             // The controller state is wrong in type here, which could be noticed without decoding
             // anything. The component state must still be reported first.
             slotValue["componentState"] = broken;
             slotValue["controllerState"] = 5;
         },
         "chain[0].componentState"},
        {"a good component state and a controller state that is no text",
         [&](WireJson& slotValue) { slotValue["controllerState"] = 5; }, "chain[0].controllerState"},
        {"a bad state after a bad flag",
         [&](WireJson& slotValue) {
             // The flag is read before the controller state, so the sentence names bypass although
             // the state is bad as well.
             slotValue["controllerState"] = broken;
             slotValue["bypass"] = "no";
         },
         "chain[0].bypass"},
    };
    for (const auto& c : cases) {
        WireJson changed = good;
        c.change(changed["chain"][0]);
        try {
            (void)VST3LiveStatus::decoded(changed.dump());
            ADD_FAILURE() << c.what;
        } catch (const EffectsJsonError& error) {
            // The quotation marks belong to the search, so the whole name has to match and not
            // just a part of a longer one.
            EXPECT_NE(std::string(error.what()).find("\u201C" + c.named + "\u201D"), std::string::npos)
                    << c.what << ": " << error.what();
        }
    }
    // A null controller state reads as absent beside a long component state.
    WireJson nullController = good;
    // Null differs from the number 5 above: it means that there is no controller state, not that
    // it is malformed.
    nullController["chain"][0]["controllerState"] = nullptr;
    EffectSlot withoutController = slot;
    withoutController.controllerState.reset();
    EXPECT_EQ(VST3LiveStatus::decoded(nullController.dump()).chain, EffectChain{withoutController});
}

TEST(LiveRecords, UnreadableCommandsAndStatuses) {
    const WireJson stop = WireJson::parse(VST3LiveCommand(Operation::stop).encoded());
    std::vector<std::pair<std::string, std::string>> commands;
    // The operation and the six values with defaults are required when reading. A missing one is
    // an error and is not filled in from the default.
    for (const char* key : {"operation", "rate", "pitchCents", "gainDB", "volume", "tailSeconds", "loops"}) {
        WireJson without = stop;
        without.erase(key);
        commands.emplace_back(std::string("without ") + key, without.dump());
    }
    WireJson pause = stop;
    pause["operation"] = "pause";
    commands.emplace_back("pause", pause.dump());
    WireJson textRate = stop;
    // Text is not converted to a number, even where it would parse as one.
    textRate["rate"] = "1";
    commands.emplace_back("rate as text", textRate.dump());
    WireJson hugeRate = stop;
    // 1e300 is a valid double but lies beyond the largest 32-bit float, about 3.4e38, so it is
    // refused instead of becoming infinity.
    hugeRate["rate"] = 1e300;
    commands.emplace_back("rate beyond 32 bits", hugeRate.dump());
    WireJson badID = stop;
    badID["requestID"] = "not-a-uuid";
    commands.emplace_back("request id", badID.dump());
    commands.emplace_back("a list", "[]");
    for (const auto& [name, text] : commands) EXPECT_THROW(VST3LiveCommand::decoded(text), EffectsJsonError) << name;

    // null reads as absent; unknown keys are ignored.
    WireJson nulls = stop;
    nulls["startAt"] = nullptr;
    nulls["sampleID"] = nullptr;
    // Ignoring unknown keys lets a reader accept a record to which fields were added.
    nulls["future"] = 1;
    EXPECT_EQ(VST3LiveCommand::decoded(nulls.dump()), VST3LiveCommand(Operation::stop));

    // Duration is the one value a status must have; the rest stays absent and the result equals a
    // default status.
    EXPECT_EQ(VST3LiveStatus::decoded(R"({"duration":0})"), VST3LiveStatus{});
    EXPECT_THROW(VST3LiveStatus::decoded(R"({"error":"x"})"), EffectsJsonError);
    EXPECT_THROW(VST3LiveStatus::decoded(R"({"duration":"0"})"), EffectsJsonError);
    // Eight hexadecimal digits are just the first group of a UUID, so the token is refused.
    EXPECT_THROW(VST3LiveHello::decoded(R"({"token":"0F8FAD5B"})"), EffectsJsonError);
}

TEST(LiveRecords, ATokenReadsTheSameInEitherCase) {
    EXPECT_EQ(VST3LiveHello::decoded(WireJson{{"token", liveLower}}.dump()), VST3LiveHello{liveUpper});
    // Here the lower case is written by the record itself, and the token still reads back in upper
    // case.
    EXPECT_EQ(VST3LiveHello::decoded(VST3LiveHello{liveLower}.encoded()).token, liveUpper);
}

TEST(LiveRecords, ANonFiniteValueCannotBeWrittenOrFramed) {
    VST3LiveCommand loud(Operation::play);
    // JSON has no NaN or infinity, and the library would write null in their place. Throwing on
    // the writing side keeps such a record from being sent.
    loud.gainDB = std::nanf("");
    EXPECT_THROW(loud.encoded(), EffectsJsonError);
    // Framing a record directly must refuse the same values as encoding it to text.
    EXPECT_THROW(VST3LiveWire::frame(loud), EffectsJsonError);
    VST3LiveCommand tail(Operation::play);
    tail.tailSeconds = std::numeric_limits<double>::infinity();
    EXPECT_THROW(tail.encoded(), EffectsJsonError);
    VST3LiveStatus status;
    status.duration = std::nan("");
    EXPECT_THROW(status.encoded(), EffectsJsonError);
    VST3LiveCommand edit(Operation::edit);
    // An effect id that is no UUID is refused when written too, not just when read.
    edit.effectID = "Echo";
    EXPECT_THROW(edit.encoded(), EffectsJsonError);
}

}  // namespace
}  // namespace velk
