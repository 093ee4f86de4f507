/*
 * Checks how a join is decided before any sound is rendered: the limits on its settings, the
 * packing of sounds into files, the estimate, the names and the steps from sheet to run. The
 * planner takes only frame counts and settings, so its expected regions can be worked out by hand
 * at 44,100 frames a second. The flow tests call the state object directly and follow its answers,
 * since a refused step returns false or an empty value and does not throw.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "VelkCore/Features/Music/Join/JoinFlow.hpp"
#include "VelkCore/Features/Music/Join/JoinPlanner.hpp"
#include "VelkCore/Model/Records/RecordCoding.hpp"

namespace velk {
namespace {

constexpr double nanJoinPlanner = std::numeric_limits<double>::quiet_NaN();
constexpr double infJoinPlanner = std::numeric_limits<double>::infinity();

// The defaults, no silence and the highest cue count, leave the length limit alone in charge
// unless a case sets the others.
JoinSettings plannerSettings(double maxSeconds, double silence = 0, std::int64_t cues = 65'536) {
    return JoinSettings{maxSeconds, silence, cues, false};
}

using Region = JoinedRegion;
using Plans = std::vector<std::vector<Region>>;

// Reduces the plans to their regions, so that a whole result can be compared with nested lists of
// numbers.
Plans regionsOf(const std::vector<JoinedFilePlan>& plans) {
    Plans out;
    for (const auto& plan : plans) out.push_back(plan.regions);
    return out;
}

TEST(JoinSettings, ValidExactlyWithinTheLimits) {
    struct Case {
        JoinSettings settings;
        bool valid;
    };
    // Cases sit on and just past each limit. The shortest length is one frame, 1/44,100 of a
    // second, and 0.99 of a frame is refused. Both 300-second limits and both ends of the cue
    // range, 1 and 65,536, are themselves valid, and a silence of -0.0 counts as zero.
    const Case cases[] = {
        {plannerSettings(300), true},
        {plannerSettings(300.0001), false},
        {plannerSettings(1.0 / 44100), true},  // one frame
        {plannerSettings(0.99 / 44100), false},
        {plannerSettings(0), false},
        {plannerSettings(-1), false},
        {plannerSettings(nanJoinPlanner), false},
        {plannerSettings(infJoinPlanner), false},
        {plannerSettings(1, 0), true},
        {plannerSettings(1, -0.0), true},
        {plannerSettings(1, 300), true},
        {plannerSettings(1, -0.001), false},
        {plannerSettings(1, 300.001), false},
        {plannerSettings(1, nanJoinPlanner), false},
        {plannerSettings(1, 0, 65'536), true},
        {plannerSettings(1, 0, 65'537), false},
        {plannerSettings(1, 0, 1), true},
        {plannerSettings(1, 0, 0), false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.settings.isValid(), c.valid) << c.settings.maxSeconds << " " << c.settings.silenceSeconds << " "
                                                 << c.settings.maxCuePoints;
}

TEST(JoinSettings, JsonKeepsItsKeyOrderAndRequiresEveryKey) {
    const JoinSettings s{12.5, 0.25, 128, true};
    // Comparing the text and not the parsed values is what pins the order of the keys.
    EXPECT_EQ(s.toJson(), R"({"maxSeconds":12.5,"silenceSeconds":0.25,"maxCuePoints":128,"mono":true})");
    EXPECT_EQ(JoinSettings::fromJson(s.toJson()), s);
    // Four of these texts each lack one key. The others hold a fractional cue count, a string
    // where a number belongs, and an array in place of an object.
    for (const char* broken : {R"({"silenceSeconds":0,"maxCuePoints":1,"mono":true})",
                               R"({"maxSeconds":1,"maxCuePoints":1,"mono":true})",
                               R"({"maxSeconds":1,"silenceSeconds":0,"mono":true})",
                               R"({"maxSeconds":1,"silenceSeconds":0,"maxCuePoints":1})",
                               R"({"maxSeconds":1,"silenceSeconds":0,"maxCuePoints":1.5,"mono":true})",
                               R"({"maxSeconds":"1","silenceSeconds":0,"maxCuePoints":1,"mono":true})", "[]"})
        EXPECT_THROW(JoinSettings::fromJson(broken), RecordCodingError) << broken;
    // JSON has no form for NaN, so writing such settings throws instead of producing text that
    // cannot be read back.
    EXPECT_THROW((void)plannerSettings(nanJoinPlanner).toJson(), RecordCodingError);
}

TEST(JoinPlanner, PacksSoundsIntoFiles) {
    struct Case {
        const char* what;
        std::vector<std::int64_t> frames;
        JoinSettings settings;
        Plans expected;
    };
    // A region reads as source index, first frame in the source, start and end in the joined file.
    // Only a sound longer than a whole file is cut: 20,000 frames move on whole although 14,100
    // are free, while 50,000 fill the room left after the gap. With 0.1 seconds of silence, 30,000
    // + 4,410 + 10,000 = 44,410 passes 44,100, so the last sound moves on and its gap is dropped.
    // Each stretch of a cut sound uses a cue in its file.
    const Case cases[] = {
        {"nothing to plan", {}, plannerSettings(1), {}},
        {"a second sound that does not fit starts a file", {30'000, 20'000}, plannerSettings(1),
         {{{0, 0, 0, 30'000}}, {{1, 0, 0, 20'000}}}},
        {"a long sound fills whole files", {100'000}, plannerSettings(1),
         {{{0, 0, 0, 44'100}}, {{0, 44'100, 0, 44'100}}, {{0, 88'200, 0, 11'800}}}},
        {"a sound of exactly one file is not cut", {44'100}, plannerSettings(1), {{{0, 0, 0, 44'100}}}},
        {"a long sound fills the room after the gap first", {30'000, 50'000}, plannerSettings(1, 0.1),
         {{{0, 0, 0, 30'000}, {1, 0, 34'410, 44'100}}, {{1, 9'690, 0, 40'310}}}},
        {"a short sound that would pass the end moves on", {30'000, 10'000}, plannerSettings(1, 0.1),
         {{{0, 0, 0, 30'000}}, {{1, 0, 0, 10'000}}}},
        {"sounds share a file with the gap between them", {10'000, 10'000, 10'000}, plannerSettings(1, 0.1),
         {{{0, 0, 0, 10'000}, {1, 0, 14'410, 24'410}, {2, 0, 28'820, 38'820}}}},
        {"the last stretch shares its file with what follows", {50'000, 1'000}, plannerSettings(1),
         {{{0, 0, 0, 44'100}}, {{0, 44'100, 0, 5'900}, {1, 0, 5'900, 6'900}}}},
        {"one cue a file", {10, 10, 100'000}, plannerSettings(1, 0, 1),
         {{{0, 0, 0, 10}}, {{1, 0, 0, 10}}, {{2, 0, 0, 44'100}}, {{2, 44'100, 0, 44'100}}, {{2, 88'200, 0, 11'800}}}},
        {"a file full of cues closes before a long sound", {10, 10, 50'000}, plannerSettings(1, 0, 2),
         {{{0, 0, 0, 10}, {1, 0, 10, 20}}, {{2, 0, 0, 44'100}}, {{2, 44'100, 0, 5'900}}}},
        {"a gap that fills the file leaves no empty file", {44'000, 50'000}, plannerSettings(1, 0.01),
         {{{0, 0, 0, 44'000}}, {{1, 0, 0, 44'100}}, {{1, 44'100, 0, 5'900}}}},
    };
    for (const auto& c : cases) {
        const auto plans = JoinPlanner::plan(c.frames, c.settings);
        EXPECT_EQ(regionsOf(plans), c.expected) << c.what;
        // A file ends with its last sound, so its length is the end of its last region, with no
        // silence after it.
        for (const auto& plan : plans) EXPECT_EQ(plan.frameCount(), plan.regions.back().endFrame) << c.what;
    }
    // A plan without regions has length 0, and its missing last region is not read.
    EXPECT_EQ(JoinedFilePlan{}.frameCount(), 0);
}

TEST(JoinPlanner, RefusesInvalidSettingsAndEmptySounds) {
    // One count of zero or less refuses the whole plan, even after a good sound. The error is the
    // same as for bad settings.
    for (const auto& frames : {std::vector<std::int64_t>{0}, std::vector<std::int64_t>{10, -1}}) {
        try {
            JoinPlanner::plan(frames, plannerSettings(1));
            ADD_FAILURE() << "planned a sound without frames";
        } catch (const JoinError& e) {
            EXPECT_EQ(e.which(), JoinError::Case::invalidSettings);
            EXPECT_STREQ(e.what(),
                         "Choose a maximum length above zero and up to 300 seconds, silence from 0 to 300 seconds, "
                         "and 1 to 65,536 cue sets.");
        }
    }
    // Here the sound is fine and the zero length limit alone causes the refusal.
    EXPECT_THROW(JoinPlanner::plan({10}, plannerSettings(0)), JoinError);
}

TEST(JoinPlanner, EstimatesTheFileCount) {
    // Two sounds of 0.6 seconds exceed the one-second limit, so each gets its own file. Two of 0.5
    // are exactly 44,100 frames and share one, which leaves the third for a second file.
    EXPECT_EQ(JoinPlanner::estimatedFileCount({0.6, 0.6, 0.6}, plannerSettings(1)), 3);
    EXPECT_EQ(JoinPlanner::estimatedFileCount({0.5, 0.5, 0.5}, plannerSettings(1)), 2);  // two fill a file exactly
    EXPECT_EQ(JoinPlanner::estimatedFileCount({0.2, 0.2, 0.2}, plannerSettings(1)), 1);
    // Lengths that are not numbers are skipped; a length under a frame counts as one.
    EXPECT_EQ(JoinPlanner::estimatedFileCount({nanJoinPlanner, infJoinPlanner, 1e300, 0}, plannerSettings(1)), 1);
    // Invalid settings give an estimate of 0, where `plan` would throw.
    EXPECT_EQ(JoinPlanner::estimatedFileCount({0.5}, plannerSettings(0)), 0);
}

TEST(JoinSource, NameAndEstimatedLength) {
    // Without a given name the source takes its file name less the extension, spaces included.
    EXPECT_EQ(JoinSource("/a/Kick 01.wav").name, "Kick 01");
    EXPECT_EQ(JoinSource("/a/Kick.wav", std::nullopt, std::string("Snare")).name, "Snare");
    EXPECT_DOUBLE_EQ(JoinSource("/a/k.wav").estimatedSeconds(3), 3);
    SampleEdit faster;
    faster.speedSemitones = 12;
    // The argument is the file's length in seconds. The trim keeps 1.5 seconds, and 12 semitones
    // up doubles the speed, which halves that to 0.75.
    EXPECT_DOUBLE_EQ(JoinSource("/a/k.wav", SampleTrim(1, 2.5, 0, faster)).estimatedSeconds(3), 0.75);
    EXPECT_DOUBLE_EQ(JoinSource("/a/k.wav", SampleTrim(1, 9, 0)).estimatedSeconds(3), 2);  // past the file's end
    // A trim that starts past the file's end gives 0 and not a negative length.
    EXPECT_DOUBLE_EQ(JoinSource("/a/k.wav", SampleTrim(4, 9, 0)).estimatedSeconds(3), 0);
}

TEST(JoinNaming, NamesFilesAfterTheTypedName) {
    // Numbers are padded to two digits and simply grow wider from 100 on.
    EXPECT_EQ(JoinNaming::fileName("Drums", 7), "Drums 07.wav");
    EXPECT_EQ(JoinNaming::fileName("Joined", 12), "Joined 12.wav");
    EXPECT_EQ(JoinNaming::fileName("Joined", 100), "Joined 100.wav");
    EXPECT_EQ(JoinNaming::baseName(""), "Joined");
    // A name of only spaces and dots counts as empty and falls back to "Joined". A slash becomes a
    // dash, so the typed name cannot point into another folder.
    EXPECT_EQ(JoinNaming::baseName(" ..  "), "Joined");
    EXPECT_EQ(JoinNaming::baseName("a/b"), "a-b");
}

TEST(JoinError, Sentences) {
    EXPECT_STREQ(JoinError::tooLarge("Pad").what(),
                 "Pad is too large to join at once. Trim it in the inspector before joining.");
    EXPECT_STREQ(JoinError::unsupportedChannels("Room").what(),
                 "Room has more than two channels. Join mono or stereo samples.");
    EXPECT_STREQ(JoinError::verificationFailed().what(),
                 "The joined file could not be verified. No source file was changed.");
}

TEST(JoinFlow, CarriesOneJoinFromSheetToRun) {
    const std::vector<JoinSource> sources{JoinSource("/a/1.wav"), JoinSource("/a/2.wav")};
    JoinFlow flow;
    EXPECT_TRUE(flow.isIdle());
    EXPECT_EQ(flow.lastGeneration(), 0);
    EXPECT_TRUE(flow.open(sources, "Joined"));
    flow.setName("Drums");
    // Refused settings leave the flow where it was, so the same sheet can be queued again with
    // better ones.
    EXPECT_FALSE(flow.queue(plannerSettings(0)));  // invalid settings keep the sheet open
    EXPECT_TRUE(flow.isSheetOpen());
    EXPECT_TRUE(flow.queue(plannerSettings(10)));
    // Queuing starts the closing of the sheet, and the flow waits for `sheetClosed` before it asks
    // for a folder. Until the run has finished, opening another join is refused at each of these
    // stages.
    EXPECT_FALSE(flow.open(sources, "Other"));  // closing
    EXPECT_TRUE(flow.sheetClosed());
    EXPECT_TRUE(flow.isChoosingFolder());
    EXPECT_FALSE(flow.open(sources, "Other"));

    // A cancelled folder panel brings the sheet back as it was.
    EXPECT_TRUE(flow.folderCanceled());
    EXPECT_TRUE(flow.isSheetOpen());
    EXPECT_EQ(flow.sources(), sources);
    EXPECT_EQ(flow.name(), "Drums");

    EXPECT_TRUE(flow.queue(plannerSettings(10)));
    EXPECT_TRUE(flow.sheetClosed());
    // Choosing the folder hands the sources, name and settings over to the run, and the flow's own
    // list of sources is empty afterwards.
    const auto start = flow.folderChosen();
    ASSERT_TRUE(start);
    EXPECT_EQ(start->sources, sources);
    EXPECT_EQ(start->name, "Drums");
    EXPECT_EQ(start->plan, plannerSettings(10));
    // This is generation 1 although the join was queued twice, because the cancelled folder panel
    // used up no number.
    EXPECT_EQ(start->generation, 1);
    EXPECT_TRUE(flow.isRunning());
    EXPECT_TRUE(flow.sources().empty());
    EXPECT_FALSE(flow.open(sources, "Other"));  // running
    // A finish counts only with the number of the current run, so a late report from an older join
    // cannot end this one.
    EXPECT_FALSE(flow.finish(0));               // an older join
    EXPECT_TRUE(flow.isRunning());
    EXPECT_TRUE(flow.finish(1));
    EXPECT_TRUE(flow.isIdle());
}

TEST(JoinFlow, CancellingTheSheetEndsTheFlow) {
    JoinFlow flow;
    flow.open({JoinSource("/a/1.wav")}, "Joined");
    flow.dismissSheet();
    // After a dismissal there is no queued join, so closing the sheet returns false and leads back
    // to idle, not to the folder choice.
    EXPECT_FALSE(flow.sheetClosed());
    EXPECT_TRUE(flow.isIdle());
    // With no folder being chosen there is nothing to start, and no generation number is used.
    EXPECT_FALSE(flow.folderChosen());
    EXPECT_EQ(flow.lastGeneration(), 0);
}

}  // namespace
}  // namespace velk
