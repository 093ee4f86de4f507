#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Features/Devices/Settings/SampleParameterTable.hpp"

namespace velk {
namespace {

using Banks = DeviceProfile::Banks;
using Structure = DeviceProfile::Recognition::Structure;
using Strings = std::vector<std::string>;

DeviceProfile rulesPoolDevice() {
    DeviceProfile p;
    p.setIdentity("test-pool", "Test Pool", "Pool");
    p.setRecognition({"SAMPLES/"}, "Drive");
    p.pool = DeviceProfile::Pool{};
    p.pool->folder = "Pool";
    p.pool->title = "Pool";
    return p;
}

DeviceProfile rulesBankDevice(Banks::SlotKind kind) {
    DeviceProfile p;
    p.setIdentity("test-banks", "Test Banks", "Banks");
    p.setRecognition({"ALM/"}, "ALM");
    Banks b;
    b.slotKind = kind;
    b.slotsPerBank = kind == Banks::SlotKind::voiceFile ? 4 : 8;
    b.maxBanksPerSet = kind == Banks::SlotKind::reelFile ? 1 : 10;
    if (kind == Banks::SlotKind::folder) {
        b.maxSets = 16;
        b.bankFolderPrefix = "Bank ";
        b.setFolderPrefix = "Set ";
        b.infoFile = "name.txt";
    }
    if (kind == Banks::SlotKind::reelFile) b.slotFilePrefix = "mg";
    p.banks = b;
    return p;
}

constexpr const char* idRule = "The id must be 1 to 40 lowercase letters, digits or dashes.";
constexpr const char* markerRule =
    "The markers must name at least one folder or file at the top of the drive (add a “/” at the end to require a "
    "folder), with no “..” and no leading “/”.";
constexpr const char* setUpRule =
    "The text for a set-up file needs a first marker that is a plain file name, and must be plain text of at most "
    "256 characters.";
constexpr const char* prefixRule = "Bank and set folder prefixes must be plain text without “/”.";
constexpr const char* slotsRule = "A bank must hold 1 to 64 slots.";
constexpr const char* extraRule =
    "The extra file name characters must be plain ASCII, and none of \\ / : * ? \" < > |.";

TEST(DeviceProfileRulesTest, PlainNamesPathsAndTheSetUpFile) {
    const struct {
        std::string text;
        bool trailingSpace;
        bool safe;
    } names[] = {
        {"Bank ", true, true},
        {"Bank ", false, false},
        {"a.b", false, true},
        {"console", false, true},
        {"com10", false, true},
        {".a", false, false},
        {"a.", false, false},
        {"nul.wav", false, false},
        {"CON", false, false},
        {"con.txt", false, false},
        {"Lpt3.wav", false, false},
        {"aux ", true, false},
        {"x|y", false, false},
        {"a\tb", false, false},
        {"a\u200Bb", false, false},
        {std::string(65, 'a'), false, false},
        {std::string(64, 'a'), false, true},
        {"", false, false},
        {"..", false, false},
        {"a:b", false, false},
    };
    for (const auto& c : names)
        EXPECT_EQ(DeviceProfile::isSafeName(c.text, c.trailingSpace), c.safe) << c.text << " " << c.trailingSpace;

    EXPECT_TRUE(DeviceProfile::isSafePath("a/b"));
    for (const char* path : {"", "/a", "a/", "a//b", "a/../b"}) EXPECT_FALSE(DeviceProfile::isSafePath(path)) << path;

    EXPECT_EQ(DeviceProfile::setUpFileName({"README.txt", "Kits/"}), "README.txt");
    for (const Strings& markers : {Strings{"Kits/"}, Strings{"*.wav"}, Strings{}})
        EXPECT_EQ(DeviceProfile::setUpFileName(markers), std::nullopt);
}

TEST(DeviceProfileRulesTest, EachRuleInItsPlace) {
    using Change = std::function<void(DeviceProfile&)>;
    const auto pool = rulesPoolDevice();
    const auto folders = rulesBankDevice(Banks::SlotKind::folder);
    const auto files = rulesBankDevice(Banks::SlotKind::file);
    const auto reels = rulesBankDevice(Banks::SlotKind::reelFile);
    const auto named = rulesBankDevice(Banks::SlotKind::namedFiles);
    const auto letters = [&] {
        auto p = files;
        p.banks->bankNaming = Banks::BankNaming::letterNumber;
        return p;
    }();
    const auto markers = [](Strings list) {
        return Change([list](DeviceProfile& p) { p.recognition.markers = list; });
    };
    const auto setUp = [](Strings list, std::string text) {
        return Change([list, text](DeviceProfile& p) {
            p.recognition.markers = list;
            p.recognition.setUpFileText = text;
        });
    };
    const struct {
        const char* what;
        const DeviceProfile& base;
        Change change;
        Strings expected;
    } cases[] = {
        {"nothing to send to, kept as is",
         pool,
         [](DeviceProfile& p) {
             p.pool.reset();
             p.audio.convert = false;
         },
         {"Sending files as they are works only for a device with a pool and no banks or cue points.",
          "The device needs banks or a pool to send samples to."}},
        {"id with a digit and dash", pool, [](DeviceProfile& p) { p.id = "sampler-2"; }, {}},
        {"id with a capital", pool, [](DeviceProfile& p) { p.id = "Sampler"; }, {idRule}},
        {"empty id", pool, [](DeviceProfile& p) { p.id = ""; }, {idRule}},
        {"41-character id", pool, [](DeviceProfile& p) { p.id = std::string(41, 'a'); }, {idRule}},
        {"name of spaces", pool, [](DeviceProfile& p) { p.name = "   "; }, {"The device needs a name."}},
        {"folder slots with both prefixes", folders, [](DeviceProfile&) {}, {}},
        {"folder slots without a set prefix",
         folders,
         [](DeviceProfile& p) { p.banks->setFolderPrefix = ""; },
         {prefixRule}},
        {"folder slots without a set prefix or sets",
         folders,
         [](DeviceProfile& p) {
             p.banks->setFolderPrefix = "";
             p.banks->maxSets = 0;
         },
         {prefixRule}},
        {"numbered files in sets",
         files,
         [](DeviceProfile& p) {
             p.banks->maxSets = 2;
             p.banks->setFolderPrefix = "";
         },
         {prefixRule, "Banks of numbered files cannot be grouped in sets."}},
        {"250 named files", named, [](DeviceProfile& p) { p.banks->slotsPerBank = 250; }, {}},
        {"251 named files", named, [](DeviceProfile& p) { p.banks->slotsPerBank = 251; }, {slotsRule}},
        {"2,600 lettered banks", letters, [](DeviceProfile& p) { p.banks->maxBanksPerSet = 2600; }, {}},
        {"2,601 lettered banks",
         letters,
         [](DeviceProfile& p) { p.banks->maxBanksPerSet = 2601; },
         {"A set must hold 1 to 999 banks."}},
        {"padded lettered banks",
         letters,
         [](DeviceProfile& p) { p.banks->bankNumberDigits = 2; },
         {"Letter and number bank folders are not zero-padded."}},
        {"a folder marker with a space", folders, markers({"Bank 1/"}), {}},
        {"a leading slash", folders, markers({"/Samples"}), {markerRule}},
        {"a parent folder", folders, markers({"a/../b"}), {markerRule}},
        {"a hidden marker", folders, markers({".hidden"}), {markerRule}},
        {"a file type as a folder", folders, markers({"*.wav/"}), {markerRule}},
        {"no markers and no structure", folders, markers({}), {markerRule}},
        {"no markers with a structure",
         files,
         [](DeviceProfile& p) {
             p.recognition = {};
             p.recognition.structure = Structure::bankFolders;
         },
         {}},
        {"256 characters of set-up text", pool, setUp({"README.txt"}, std::string(256, 'a')), {}},
        {"257 characters of set-up text", pool, setUp({"README.txt"}, std::string(257, 'a')), {setUpRule}},
        {"a tab in the set-up text", pool, setUp({"README.txt"}, "\t"), {setUpRule}},
        {"set-up text beside a folder marker", pool, setUp({"Kits/"}, "x\n"), {setUpRule}},
        {"set-up text beside a file type marker", pool, setUp({"*.wav"}, "x\n"), {setUpRule}},
        {"reel files below the top",
         reels,
         [](DeviceProfile& p) {
             p.recognition.structure = Structure::reelFiles;
             p.recognition.root = "Reels";
         },
         {"Recognizing a drive by its reel files needs reel file slots, at the top of the drive."}},
        {"fixed folders repeating",
         pool,
         [](DeviceProfile& p) {
             p.pool->fixedFolders = {"Kicks", "kicks"};
             p.pool->maxDepth = 1;
         },
         {"The fixed folder names must not repeat."}},
        {"a line feed among the extra characters",
         pool,
         [](DeviceProfile& p) { p.names.extraCharacters = "\n"; },
         {extraRule}},
        {"NUL among the extra characters",
         pool,
         [](DeviceProfile& p) { p.names.extraCharacters = std::string(1, '\0'); },
         {extraRule}},
        {"DEL among the extra characters",
         pool,
         [](DeviceProfile& p) { p.names.extraCharacters = "\x7f"; },
         {extraRule}},
        {"a blank short name", pool, [](DeviceProfile& p) { p.shortName = " \t"; }, {"The device needs a short name."}},
        {"an id of 41 characters",
         pool,
         [](DeviceProfile& p) { p.id = std::string(41, 'a'); },
         {"The id must be 1 to 40 lowercase letters, digits or dashes."}},
        {"an id of 40 characters", pool, [](DeviceProfile& p) { p.id = std::string(40, 'a'); }, {}},
        {"an id in capitals",
         pool,
         [](DeviceProfile& p) { p.id = "Pool"; },
         {"The id must be 1 to 40 lowercase letters, digits or dashes."}},
        {"per-sample settings on files sent as they are",
         pool,
         [](DeviceProfile& p) {
             p.sampleParameters = SampleParameterSpec::squidSalmple();
             p.audio.convert = false;
         },
         {"Settings kept for each sample need a device that takes converted samples."}},
    };
    for (const auto* base : {&pool, &folders, &files, &reels, &named, &letters})
        EXPECT_EQ(base->problems(), Strings{}) << base->id;
    for (const auto& c : cases) {
        DeviceProfile p = c.base;
        c.change(p);
        EXPECT_EQ(p.problems(), c.expected) << c.what;
        EXPECT_EQ(p.isUsable(), c.expected.empty()) << c.what;
    }
}

TEST(DeviceProfileRulesTest, EveryBuiltInIsUsable) {
    for (const DeviceProfile& p : DeviceProfile::builtIn()) EXPECT_EQ(p.problems(), Strings{}) << p.id;
}

}  // namespace
}  // namespace velk
