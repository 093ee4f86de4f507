/*
 * Checks the exact sentences DeviceProfile::problems() returns when a valid profile is changed in
 * a small way. Two builders make a pool device and a bank device of a chosen slot kind, and the
 * main test derives further bases from them. Each row of its table names a base, a change and the
 * full list of sentences expected, and a loop at the end applies the change to a copy and
 * compares. The same loop holds isUsable() to the rule that a profile is usable exactly when that
 * list is empty. Two smaller tests cover the name, path and set-up file helpers and the built-in
 * profiles.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Features/Devices/Settings/SampleParameterTable.hpp"

namespace velk {
namespace {

using Banks = DeviceProfile::Banks;
using Structure = DeviceProfile::Recognition::Structure;
using Strings = std::vector<std::string>;

// A pool device with no banks, so edits that reach through p.banks cannot be used on it. It must
// stay free of problems: the rows that start from it expect only the sentences their own change
// causes.
DeviceProfile rulesPoolDevice() {
    DeviceProfile p;
    p.setIdentity("test-pool", "Test Pool", "Pool");
    // The root matters here because the pool sits in a folder: with "Pool" as the folder, an empty
    // root is refused with rootRule.
    p.setRecognition({"SAMPLES/"}, "Drive");
    // The optional pool has to hold a value before the two lines below can write through the
    // arrow.
    p.pool = DeviceProfile::Pool{};
    p.pool->folder = "Pool";
    p.pool->title = "Pool";
    return p;
}

// Fills in just what each slot kind needs to pass every rule, as one set of values cannot serve
// them all. Rows built on it then break one requirement at a time.
DeviceProfile rulesBankDevice(Banks::SlotKind kind) {
    DeviceProfile p;
    p.setIdentity("test-banks", "Test Banks", "Banks");
    p.setRecognition({"ALM/"}, "ALM");
    Banks b;
    b.slotKind = kind;
    // Voice files allow at most four voices a bank, and recognition by kit folders asks for
    // exactly four. With 8 here the kit folder base would already fail before any change.
    b.slotsPerBank = kind == Banks::SlotKind::voiceFile ? 4 : 8;
    // Reel files make a single bank, so the 10 used for the other kinds would bring reelRule into
    // every reel row.
    b.maxBanksPerSet = kind == Banks::SlotKind::reelFile ? 1 : 10;
    // Folder slots are refused without a bank prefix, a set prefix or a name file. The other kinds
    // keep the defaults for these fields, since reel and named files are refused when given a bank
    // prefix or name file.
    if (kind == Banks::SlotKind::folder) {
        b.maxSets = 16;
        b.bankFolderPrefix = "Bank ";
        b.setFolderPrefix = "Set ";
        b.infoFile = "name.txt";
    }
    // Reel files need a short prefix, while numbered files are refused for having one, so it is
    // set for this kind alone.
    if (kind == Banks::SlotKind::reelFile) b.slotFilePrefix = "mg";
    p.banks = b;
    return p;
}

// These sentences are compared with the output of problems() character by character, so a change
// of wording there has to be repeated here. Some rows below spell out the same sentence instead of
// using the constant, and those need the same edit.
constexpr const char* idRule = "The id must be 1 to 40 lowercase letters, digits or dashes.";
// A marker ending in "/" asks for a folder. The rule also covers an empty marker list, unless a
// structure takes over the recognition, and names such as ".hidden" or "*.wav/".
constexpr const char* markerRule =
    "The markers must name at least one folder or file at the top of the drive (add a “/” at the end to require a "
    "folder), with no “..” and no leading “/”.";
// One sentence covers two faults: text that is too long or holds a character such as a tab, and
// text with no plain file name to go in. "Kits/" and "*.wav" both fail as that name.
constexpr const char* setUpRule =
    "The text for a set-up file needs a first marker that is a plain file name, and must be plain text of at most "
    "256 characters.";
// Shared by bank and set prefixes. An empty prefix also gets this sentence where one is required,
// as with folder slots.
constexpr const char* prefixRule = "Bank and set folder prefixes must be plain text without “/”.";
constexpr const char* slotsRule = "A bank must hold 1 to 64 slots.";
constexpr const char* rootRule =
    "The root must be a folder below the top of the drive, with no “..” and no leading “/”.";
// Both ends are allowed: 8000 and 192000 pass, 7999 and 192001 fail.
constexpr const char* rateRule = "The sample rate must be between 8000 and 192000 Hz.";
// Infinity gets this sentence too, although it is above zero, so the length has to be finite as
// well as positive. A length as short as 0.01 seconds passes on a device without cue points.
constexpr const char* lengthRule = "The maximum length must be above zero.";
constexpr const char* stemRule = "File names must be 1 to 100 characters long.";
constexpr const char* cueSetsRule = "Cue sets per file must be between 1 and 65,536.";
constexpr const char* silenceRule = "Silence between sounds must be from 0 to 300 seconds.";
// Appears together with cueSetsRule or silenceRule when a cue value is out of range, and alone
// when the cue values are fine but the maximum length is not. With 301 seconds the joined file is
// too long; with 1e-6 seconds it is shorter than one frame, as even 192000 Hz gives only 0.192 of
// a frame.
constexpr const char* joinRule = "The cue settings and maximum length do not make a usable join preset.";
constexpr const char* banksRule = "A set must hold 1 to 999 banks.";
constexpr const char* digitsRule = "A bank folder can be zero-padded to 0 to 3 digits.";
// Given once for a whole list however many entries break it: ".wav", "abcdefghi" and "" together
// yield a single sentence. Banks and pools share it, and capitals such as "AIFF" are accepted.
constexpr const char* fileTypeRule = "File types must be plain letters and digits, without the dot.";
constexpr const char* layersRule = "A slot can hold 1 to 12 layers.";
// Covers both name lengths, so a bank name length of 0 and a set name length of 65 give the same
// sentence.
constexpr const char* nameLengthRule = "Bank and set names must show 1 to 64 characters.";
// Any one of the four conditions is enough: 33 slots, a second bank, a bank folder prefix or a
// name file.
constexpr const char* reelRule =
    "Reel files make one bank of at most 32 slots, with no folder prefix and no name file.";
// Eight characters pass and nine fail. A space or a slash inside the prefix fails too, as does an
// empty prefix.
constexpr const char* reelPrefixRule = "The reel file prefix must be a short plain file name start.";
constexpr const char* namedRule = "Banks of named files have plain numbered folders, no name file and no sets.";
// Named files with an older prefix get this after namedRule, while numbered files get it alone.
// Folder slots may have an older layout, as long as its prefix is not empty.
constexpr const char* legacyLayoutRule = "Banks of numbered files have no older firmware layout.";
// Three voices break this rule but not voiceRule, whose limit is an upper one. Five voices break
// both, and this sentence comes first.
constexpr const char* kitRule =
    "Recognizing a drive by its kit folders needs voice files in lettered folders, with no marker, no name file and "
    "four voices.";
constexpr const char* voiceRule = "Voice files hold at most four voices per bank, with no sets and no name file.";
// Folder slots must have a name file, so an empty name fails for them. Numbered files may have one
// too, but not a path such as "a/b.txt".
constexpr const char* infoFileRule = "The bank name file must be a plain file name.";
constexpr const char* sizeRule = "The size limit must be from 1 to 1,000,000 megabytes.";
// Ties two settings together. The sentence appears when perSet is on but the drive is found by
// markers, and also when the pool folder is empty.
constexpr const char* perSetRule =
    "A pool in every set needs a pool folder name and a drive recognized by its set folders.";
constexpr const char* entriesRule = "A pool folder must hold between 1 and 65,535 entries.";
constexpr const char* depthRule = "The pool must be 1 to 16 folders deep.";
constexpr const char* asTheyAreRule =
    "Sending files as they are works only for a device with a pool and no banks or cue points.";
// Control characters are refused as well as the listed ones: a line feed, NUL and DEL each give
// this sentence. A space and marks such as "!" or "~" are accepted.
constexpr const char* extraRule =
    "The extra file name characters must be plain ASCII, and none of \\ / : * ? \" < > |.";

TEST(DeviceProfileRulesTest, PlainNamesPathsAndTheSetUpFile) {
    const struct {
        std::string text;
        // Passed as the second argument, it allows a name to end in a space, as the prefix "Bank "
        // does before its number. It does not hide a reserved name: "aux " still fails with it on.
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
    // Each of these leaves an empty part or a parent step once split at the slashes: "a//b" has an
    // empty middle, and "/a" and "a/" an empty end.
    for (const char* path : {"", "/a", "a/", "a//b", "a/../b"}) EXPECT_FALSE(DeviceProfile::isSafePath(path)) << path;

    EXPECT_EQ(DeviceProfile::setUpFileName({"README.txt", "Kits/"}), "README.txt");
    // No name comes back when the marker is a folder, a file type pattern or missing altogether.
    // The rows spell out Strings because a nested brace list has no type the loop could deduce.
    for (const Strings& markers : {Strings{"Kits/"}, Strings{"*.wav"}, Strings{}})
        EXPECT_EQ(DeviceProfile::setUpFileName(markers), std::nullopt);
}

// Builds the valid bases first, then small helpers that turn an edit of one part into a change of
// a whole profile, then the table, and last the loop that runs it. To add a rule, add a row on the
// nearest base, ideally with a second row just inside the limit.
TEST(DeviceProfileRulesTest, EachRuleInItsPlace) {
    using Change = std::function<void(DeviceProfile&)>;
    const auto pool = rulesPoolDevice();
    const auto folders = rulesBankDevice(Banks::SlotKind::folder);
    const auto files = rulesBankDevice(Banks::SlotKind::file);
    const auto reels = rulesBankDevice(Banks::SlotKind::reelFile);
    const auto named = rulesBankDevice(Banks::SlotKind::namedFiles);
    // Called on the spot so that the finished profile can be const. Lettered banks have limits of
    // their own: 2,600 banks pass where numbered ones stop at 999, and zero-padding is refused.
    const auto letters = [&] {
        auto p = files;
        p.banks->bankNaming = Banks::BankNaming::letterNumber;
        return p;
    }();
    // Kit folders: four voices in lettered folders at the top, found by their layout alone.
    const auto kits = [&] {
        auto p = rulesBankDevice(Banks::SlotKind::voiceFile);
        p.banks->bankNaming = Banks::BankNaming::letterNumber;
        // Clears the marker and the root that the builder set, because recognition by kit folders
        // allows no marker. The structure has to be set after this line, or it would be wiped as
        // well.
        p.recognition = {};
        p.recognition.structure = Structure::kitFolders;
        return p;
    }();
    const auto cued = [&] {
        auto p = pool;
        // 16 cue sets per file with 0.1 seconds of silence between sounds, both well inside the
        // limits of 65,536 sets and 300 seconds.
        p.cues = DeviceProfile::Cues{16, 0.1};
        return p;
    }();
    // The structure and perSet depend on each other: either one without the other is refused, so
    // both are set before the profile counts as valid.
    const auto sets = [&] {
        auto p = pool;
        p.recognition = {};
        p.recognition.structure = Structure::setFolders;
        p.pool->perSet = true;
        return p;
    }();
    // Wraps an edit of the audio part as a change of the whole profile. The edit is captured by
    // value because the returned function is stored in the table and runs long after this call has
    // ended.
    const auto audio = [](std::function<void(DeviceProfile::Audio&)> edit) {
        return Change([edit](DeviceProfile& p) { edit(p.audio); });
    };
    // Reaches straight into the optional banks, so it may be used only with a base that has them.
    // The plain pool bases do not.
    const auto bank = [](std::function<void(Banks&)> edit) {
        return Change([edit](DeviceProfile& p) { edit(*p.banks); });
    };
    // Needs a base with a pool, for the same reason as the bank helper needs banks.
    const auto inPool = [](std::function<void(DeviceProfile::Pool&)> edit) {
        return Change([edit](DeviceProfile& p) { edit(*p.pool); });
    };
    // Works only on the cued base, the one profile here that has cue settings to edit.
    const auto cue = [](std::function<void(DeviceProfile::Cues&)> edit) {
        return Change([edit](DeviceProfile& p) { edit(*p.cues); });
    };
    // Every ordered comparison with NaN is false, so a check written as "below the minimum or
    // above the maximum" would let it through. The rows using it show that such values are refused
    // for the rate, the length and the silence.
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    // Replaces the marker list and leaves the root and any structure alone. On the base of set
    // folders this puts a marker beside the structure, which is the fault that row wants.
    const auto markers = [](Strings list) {
        return Change([list](DeviceProfile& p) { p.recognition.markers = list; });
    };
    // Sets the markers and the text together, since whether the text is allowed depends on what
    // the first marker is.
    const auto setUp = [](Strings list, std::string text) {
        return Change([list, text](DeviceProfile& p) {
            p.recognition.markers = list;
            p.recognition.setUpFileText = text;
        });
    };
    // Each row is one profile change with the whole outcome it should have. Rows do not build on
    // one another, so they can be moved or added freely.
    const struct {
        const char* what;
        // A reference, so the base must outlive the table. The profiles above are locals of the
        // same test and do.
        const DeviceProfile& base;
        Change change;
        // The full list in the order problems() gives it, so a second fault caused by the same
        // change has to be listed too. An empty list means the profile must be accepted.
        Strings expected;
    } cases[] = {
        {"nothing to send to, kept as is",
         pool,
         [](DeviceProfile& p) {
             // With the pool gone this device has neither banks nor a pool. Turning conversion off
             // as well adds a second fault, and its sentence comes first.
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
             // Even with no sets at all, folder slots still need a set prefix: the result is the
             // same as in the row above, where the number of sets is left alone.
             p.banks->setFolderPrefix = "";
             p.banks->maxSets = 0;
         },
         {prefixRule}},
        {"numbered files in sets",
         files,
         [](DeviceProfile& p) {
             // Two faults at once: an empty set prefix while there are sets, and sets on a slot
             // kind that cannot have them. The prefix sentence comes first.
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
             // Drops the "ALM/" marker and the root, leaving the structure alone to identify the
             // drive. That is enough for numbered files, while a root left in place beside the
             // same structure is refused.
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
             // The root is what breaks the rule, because recognition by reel files works only at
             // the top of the drive. The slots themselves are already reel files.
             p.recognition.root = "Reels";
         },
         {"Recognizing a drive by its reel files needs reel file slots, at the top of the drive."}},
        {"fixed folders repeating",
         pool,
         [](DeviceProfile& p) {
             // The names differ only in case and still count as a repeat.
             p.pool->fixedFolders = {"Kicks", "kicks"};
             // Fixed folders must be one level deep, so without this the list would hold a second
             // sentence about depth.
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
             // Either change alone is accepted on this base, the built-in table and files sent as
             // they are. Only the two together are refused.
             p.sampleParameters = SampleParameterSpec::squidSalmple();
             p.audio.convert = false;
         },
         {"Settings kept for each sample need a device that takes converted samples."}},

        // Per-sample settings: the table's own sentences, and only the built-in table.
        {"the built-in per-sample settings",
         pool,
         [](DeviceProfile& p) { p.sampleParameters = SampleParameterSpec::squidSalmple(); },
         {}},
        {"a per-sample setting listed twice",
         pool,
         [](DeviceProfile& p) {
             p.sampleParameters = SampleParameterSpec::squidSalmple();
             // The repeated entry causes two sentences: its id occurs twice, and the table no
             // longer equals the built-in one. The expected text takes the id from the table
             // itself, so renaming that setting does not break the row.
             p.sampleParameters->parameters.push_back(p.sampleParameters->parameters.front());
         },
         {"Setting " + SampleParameterSpec::squidSalmple().parameters.front().id + " is listed twice.",
          "Per-sample settings are built in; a device file cannot define them."}},
        {"a per-sample setting left out",
         pool,
         [](DeviceProfile& p) {
             p.sampleParameters = SampleParameterSpec::squidSalmple();
             // What remains has no repeated entry, so the one complaint is that it differs from
             // the built-in table.
             p.sampleParameters->parameters.pop_back();
         },
         {"Per-sample settings are built in; a device file cannot define them."}},

        // Recognition: the root, the set-up file beside a structure, each structure's layout.
        {"a root from the top of the system", pool, [](DeviceProfile& p) { p.recognition.root = "/Drive"; },
         {rootRule}},
        {"a root through a parent folder", pool, [](DeviceProfile& p) { p.recognition.root = "a/../b"; },
         {rootRule}},
        {"no root for a pool in a folder", pool, [](DeviceProfile& p) { p.recognition.root = ""; }, {rootRule}},
        {"no root for a pool that is the top",
         pool,
         [](DeviceProfile& p) {
             p.recognition.root = "";
             // An empty root is accepted only because the pool folder is empty too. The row above
             // keeps the folder "Pool" with the same empty root and gets rootRule.
             p.pool->folder = "";
         },
         {}},
        {"no root for named files", named, [](DeviceProfile& p) { p.recognition.root = ""; }, {}},
        {"set-up text beside a structure",
         files,
         [](DeviceProfile& p) {
             // The values fill Recognition by position, so a field added or moved in that struct
             // shifts their meaning here. The marker is a plain file name, which set-up text
             // needs, but the structure beside it still makes the text refused.
             p.recognition = {{"README.txt"}, "", {}, Structure::bankFolders, false, "x\n"};
         },
         {setUpRule}},
        {"banks recognized below the top",
         files,
         [](DeviceProfile& p) { p.recognition.structure = Structure::bankFolders; },
         {"Recognizing a drive by its banks needs banks of numbered files, with no folder prefix and no sets, at the "
          "top of the drive."}},
        {"banks of folders recognized as numbered files",
         folders,
         [](DeviceProfile& p) {
             // Removes the marker and root so that the slot layout is what fails: these banks are
             // folders with a prefix and sets, not numbered files.
             p.recognition = {};
             p.recognition.structure = Structure::bankFolders;
         },
         {"Recognizing a drive by its banks needs banks of numbered files, with no folder prefix and no sets, at the "
          "top of the drive."}},
        {"set folders with a pool in every set", sets, [](DeviceProfile&) {}, {}},
        {"set folders beside a marker",
         sets,
         markers({"SETS/"}),
         {"Recognizing a drive by its set folders needs no marker, the top of the drive and a pool in every set."}},
        {"set folders without a pool in each",
         sets,
         inPool([](DeviceProfile::Pool& p) { p.perSet = false; }),
         {"Recognizing a drive by its set folders needs no marker, the top of the drive and a pool in every set."}},
        {"kit folders of four voices", kits, [](DeviceProfile&) {}, {}},
        {"kit folders of three voices",
         kits,
         bank([](Banks& b) { b.slotsPerBank = 3; }),
         {"Recognizing a drive by its kit folders needs voice files in lettered folders, with no marker, no name file "
          "and four voices."}},
        {"kit folders numbered",
         kits,
         bank([](Banks& b) { b.bankNaming = Banks::BankNaming::numbered; }),
         {"Recognizing a drive by its kit folders needs voice files in lettered folders, with no marker, no name file "
          "and four voices."}},

        // Audio.
        {"32-bit float", pool, audio([](DeviceProfile::Audio& a) { a.bitDepth = 32; }), {}},
        {"20-bit", pool, audio([](DeviceProfile::Audio& a) { a.bitDepth = 20; }),
         {"The bit depth must be 16, 24 or 32 (32 bit float)."}},
        {"mono and stereo only",
         pool,
         audio([](DeviceProfile::Audio& a) { a.mono = a.stereo = true; }),
         {"A device cannot be both mono and stereo only."}},
        {"8000 Hz", pool, audio([](DeviceProfile::Audio& a) { a.sampleRate = 8000; }), {}},
        {"192000 Hz", pool, audio([](DeviceProfile::Audio& a) { a.sampleRate = 192'000; }), {}},
        {"7999 Hz", pool, audio([](DeviceProfile::Audio& a) { a.sampleRate = 7999; }), {rateRule}},
        {"192001 Hz", pool, audio([](DeviceProfile::Audio& a) { a.sampleRate = 192'001; }), {rateRule}},
        {"a rate that is not a number", pool, audio([nan](DeviceProfile::Audio& a) { a.sampleRate = nan; }),
         {rateRule}},
        {"a short maximum length", pool, audio([](DeviceProfile::Audio& a) { a.maxSeconds = 0.01; }), {}},
        {"a maximum length of zero", pool, audio([](DeviceProfile::Audio& a) { a.maxSeconds = 0.0; }),
         {lengthRule}},
        {"a negative maximum length", pool, audio([](DeviceProfile::Audio& a) { a.maxSeconds = -1.0; }),
         {lengthRule}},
        {"an endless maximum length", pool, audio([inf](DeviceProfile::Audio& a) { a.maxSeconds = inf; }),
         {lengthRule}},
        {"a maximum length that is not a number", pool,
         audio([nan](DeviceProfile::Audio& a) { a.maxSeconds = nan; }), {lengthRule}},

        // File names.
        {"100-character names", pool, [](DeviceProfile& p) { p.names.fileStemMaxLength = 100; }, {}},
        {"101-character names", pool, [](DeviceProfile& p) { p.names.fileStemMaxLength = 101; }, {stemRule}},
        {"names of no characters", pool, [](DeviceProfile& p) { p.names.fileStemMaxLength = 0; }, {stemRule}},
        {"a space and punctuation among the extra characters",
         pool,
         [](DeviceProfile& p) { p.names.extraCharacters = " !#&'()+,;=@[]^`{}~"; },
         {}},
        {"a letter beyond ASCII among the extra characters",
         pool,
         [](DeviceProfile& p) { p.names.extraCharacters = "é"; },
         {extraRule}},
        {"a colon among the extra characters", pool, [](DeviceProfile& p) { p.names.extraCharacters = "-:"; },
         {extraRule}},
        {"ASCII to strip from the start", pool, [](DeviceProfile& p) { p.names.leadingCharactersToStrip = "_0 "; },
         {}},
        {"a letter beyond ASCII to strip from the start",
         pool,
         [](DeviceProfile& p) { p.names.leadingCharactersToStrip = "_é"; },
         {"The characters to strip from the start of a name must be plain ASCII."}},

        // Cue points.
        {"cue points in a pool", cued, [](DeviceProfile&) {}, {}},
        {"65,536 cue sets", cued, cue([](DeviceProfile::Cues& c) { c.maxPerFile = 65'536; }), {}},
        {"65,537 cue sets",
         cued,
         cue([](DeviceProfile::Cues& c) { c.maxPerFile = 65'537; }),
         {cueSetsRule, joinRule}},
        {"no cue sets", cued, cue([](DeviceProfile::Cues& c) { c.maxPerFile = 0; }), {cueSetsRule, joinRule}},
        {"300 seconds of silence", cued, cue([](DeviceProfile::Cues& c) { c.silenceSeconds = 300; }), {}},
        {"silence past 300 seconds",
         cued,
         cue([](DeviceProfile::Cues& c) { c.silenceSeconds = 300.5; }),
         {silenceRule, joinRule}},
        {"negative silence",
         cued,
         cue([](DeviceProfile::Cues& c) { c.silenceSeconds = -0.1; }),
         {silenceRule, joinRule}},
        {"silence that is not a number",
         cued,
         cue([nan](DeviceProfile::Cues& c) { c.silenceSeconds = nan; }),
         {silenceRule, joinRule}},
        {"joined files longer than a join may be",
         cued,
         audio([](DeviceProfile::Audio& a) { a.maxSeconds = 301.0; }),
         {joinRule}},
        {"joined files shorter than a frame",
         cued,
         audio([](DeviceProfile::Audio& a) { a.maxSeconds = 1e-6; }),
         {joinRule}},

        // Banks: sizes and numbering.
        {"no slots", files, bank([](Banks& b) { b.slotsPerBank = 0; }), {slotsRule}},
        {"64 numbered files", files, bank([](Banks& b) { b.slotsPerBank = 64; }), {}},
        {"65 numbered files", files, bank([](Banks& b) { b.slotsPerBank = 65; }), {slotsRule}},
        {"999 banks", files, bank([](Banks& b) { b.maxBanksPerSet = 999; }), {}},
        {"1,000 numbered banks", files, bank([](Banks& b) { b.maxBanksPerSet = 1000; }), {banksRule}},
        {"no banks in a set", files, bank([](Banks& b) { b.maxBanksPerSet = 0; }), {banksRule}},
        {"99 sets", folders, bank([](Banks& b) { b.maxSets = 99; }), {}},
        {"100 sets", folders, bank([](Banks& b) { b.maxSets = 100; }), {"The number of sets must be from 0 to 99."}},
        {"a negative number of sets",
         folders,
         bank([](Banks& b) { b.maxSets = -1; }),
         {"The number of sets must be from 0 to 99."}},
        {"banks from 0", files, bank([](Banks& b) { b.firstBankNumber = 0; }), {}},
        {"banks from 2",
         files,
         bank([](Banks& b) { b.firstBankNumber = 2; }),
         {"The first bank must be number 0 or 1."}},
        {"three padded digits", files, bank([](Banks& b) { b.bankNumberDigits = 3; }), {}},
        {"four padded digits", files, bank([](Banks& b) { b.bankNumberDigits = 4; }), {digitsRule}},
        {"negative padding", files, bank([](Banks& b) { b.bankNumberDigits = -1; }), {digitsRule}},
        {"a drive limit of one file", files, bank([](Banks& b) { b.maxTotalFiles = 1; }), {}},
        {"a drive limit of no files",
         files,
         bank([](Banks& b) { b.maxTotalFiles = 0; }),
         {"The file limit for the drive must be above zero."}},
        {"plain file types", files, bank([](Banks& b) { b.fileTypes = {"wav", "AIFF", "mp3"}; }), {}},
        {"file types with a dot, too long and empty, said once",
         files,
         bank([](Banks& b) { b.fileTypes = {".wav", "abcdefghi", ""}; }),
         {fileTypeRule}},
        {"12 layers", files, bank([](Banks& b) { b.layersPerSlot = 12; }), {}},
        {"13 layers", files, bank([](Banks& b) { b.layersPerSlot = 13; }), {layersRule}},
        {"no layers", files, bank([](Banks& b) { b.layersPerSlot = 0; }), {layersRule}},
        {"bank names of 64 characters", folders, bank([](Banks& b) { b.bankNameLength = 64; }), {}},
        {"bank names of no characters", folders, bank([](Banks& b) { b.bankNameLength = 0; }), {nameLengthRule}},
        {"set names of 65 characters", folders, bank([](Banks& b) { b.setNameLength = 65; }), {nameLengthRule}},

        // Banks: each kind of slot.
        {"33 reel files", reels, bank([](Banks& b) { b.slotsPerBank = 33; }), {reelRule}},
        {"two banks of reel files", reels, bank([](Banks& b) { b.maxBanksPerSet = 2; }), {reelRule}},
        {"reel files in a bank folder", reels, bank([](Banks& b) { b.bankFolderPrefix = "Reel"; }), {reelRule}},
        {"reel files with a name file", reels, bank([](Banks& b) { b.infoFile = "name.txt"; }), {reelRule}},
        {"reel files without a prefix", reels, bank([](Banks& b) { b.slotFilePrefix = ""; }), {reelPrefixRule}},
        {"a reel prefix of nine characters",
         reels,
         bank([](Banks& b) { b.slotFilePrefix = "abcdefghi"; }),
         {reelPrefixRule}},
        {"a reel prefix of eight characters", reels, bank([](Banks& b) { b.slotFilePrefix = "abcdefgh"; }), {}},
        {"a reel prefix with a space", reels, bank([](Banks& b) { b.slotFilePrefix = "mg 1"; }), {reelPrefixRule}},
        {"a reel prefix with a slash", reels, bank([](Banks& b) { b.slotFilePrefix = "a/b"; }), {reelPrefixRule}},
        {"numbered files with a file prefix",
         files,
         bank([](Banks& b) { b.slotFilePrefix = "mg"; }),
         {"Only reel files have a file prefix."}},
        {"named files with a name file",
         named,
         bank([](Banks& b) { b.infoFile = "name.txt"; }),
         {namedRule}},
        {"named files in bank folders", named, bank([](Banks& b) { b.bankFolderPrefix = "Bank "; }), {namedRule}},
        {"named files in sets",
         named,
         bank([](Banks& b) {
             b.maxSets = 2;
             // Gives the sets a valid prefix, which keeps prefixRule out of the result. Two
             // sentences remain, one from the rule for named files and one for the sets.
             b.setFolderPrefix = "Set ";
         }),
         {namedRule, "Banks of numbered files cannot be grouped in sets."}},
        {"named files in an older layout",
         named,
         bank([](Banks& b) { b.legacySlotFilePrefix = "old"; }),
         {namedRule, legacyLayoutRule}},
        {"named files in lettered folders",
         named,
         bank([](Banks& b) { b.bankNaming = Banks::BankNaming::letterNumber; }),
         {"Banks of named files use numbered folders."}},
        {"five voices", kits, bank([](Banks& b) { b.slotsPerBank = 5; }), {kitRule, voiceRule}},
        {"voices with a name file", kits, bank([](Banks& b) { b.infoFile = "kit.txt"; }), {kitRule, voiceRule}},
        {"numbered files with a name file", files, bank([](Banks& b) { b.infoFile = "names.txt"; }), {}},
        {"numbered files with a name file in a folder",
         files,
         bank([](Banks& b) { b.infoFile = "a/b.txt"; }),
         {infoFileRule}},
        {"numbered files with a bank prefix", files, bank([](Banks& b) { b.bankFolderPrefix = "Bank "; }), {}},
        {"numbered files with a bank prefix of a slash",
         files,
         bank([](Banks& b) { b.bankFolderPrefix = "a/"; }),
         {prefixRule}},
        {"numbered files in an older layout",
         files,
         bank([](Banks& b) { b.legacySlotFilePrefix = "old"; }),
         {legacyLayoutRule}},
        {"folder slots without a bank prefix", folders, bank([](Banks& b) { b.bankFolderPrefix = ""; }), {prefixRule}},
        {"folder slots without a name file", folders, bank([](Banks& b) { b.infoFile = ""; }), {infoFileRule}},
        {"folder slots in an older layout", folders, bank([](Banks& b) { b.legacySlotFilePrefix = "old"; }), {}},
        {"an empty older prefix",
         folders,
         bank([](Banks& b) { b.legacySlotFilePrefix = ""; }),
         {"The older sample file prefix must be plain text without “/”."}},

        // Pool.
        {"a pool at the top beside banks",
         folders,
         [](DeviceProfile& p) {
             p.pool = DeviceProfile::Pool{};
             // The title is filled in so that the pool's only fault is having no folder of its own
             // beside the banks.
             p.pool->title = "Pool";
         },
         {"A device with banks needs its pool in a folder of its own."}},
        {"a pool folder below another",
         pool,
         inPool([](DeviceProfile::Pool& p) { p.folder = "a/b"; }),
         {"The pool folder must be a plain folder name, or empty when the sample folders are in the root."}},
        {"a kept folder with a colon",
         pool,
         inPool([](DeviceProfile::Pool& p) { p.ignoredFolders = {"Trash", "a:b"}; }),
         {"The folders the device keeps for itself must have plain folder names."}},
        {"a pool file type with a dot", pool, inPool([](DeviceProfile::Pool& p) { p.fileTypes = {"w.av"}; }),
         {fileTypeRule}},
        {"a size limit of 1,000,000 MB", pool,
         inPool([](DeviceProfile::Pool& p) { p.maxTotalMegabytes = 1'000'000; }), {}},
        {"a size limit past 1,000,000 MB", pool,
         inPool([](DeviceProfile::Pool& p) { p.maxTotalMegabytes = 1'000'001; }), {sizeRule}},
        {"a size limit of nothing", pool, inPool([](DeviceProfile::Pool& p) { p.maxTotalMegabytes = 0; }),
         {sizeRule}},
        {"loose files at the top",
         pool,
         inPool([](DeviceProfile::Pool& p) {
             // Loose files are allowed only when the pool is the root itself, which an empty
             // folder means. The next row leaves the folder as "Pool" and is refused.
             p.folder = "";
             p.looseFiles = true;
         }),
         {}},
        {"loose files in a folder",
         pool,
         inPool([](DeviceProfile::Pool& p) { p.looseFiles = true; }),
         {"Loose files need the pool to be the root."}},
        {"a pool in every set of a drive found by markers",
         pool,
         inPool([](DeviceProfile::Pool& p) { p.perSet = true; }),
         {perSetRule}},
        {"a pool in every set with no folder",
         sets,
         inPool([](DeviceProfile::Pool& p) { p.folder = ""; }),
         {perSetRule}},
        {"fixed folders one deep",
         pool,
         inPool([](DeviceProfile::Pool& p) {
             p.fixedFolders = {"Kicks", "Snares"};
             // Needed for the row to pass: a later row gives a fixed folder without changing the
             // depth and is told that fixed folders are one level deep.
             p.maxDepth = 1;
         }),
         {}},
        {"a fixed folder below another",
         pool,
         inPool([](DeviceProfile::Pool& p) {
             // "Kicks/Hard" is a path, not a plain name. The depth of 1 below rules out a second
             // sentence, so the slash is the only fault.
             p.fixedFolders = {"Kicks/Hard"};
             p.maxDepth = 1;
         }),
         {"The fixed folder names must each be plain folder names, without “/”."}},
        {"fixed folders among loose files",
         pool,
         inPool([](DeviceProfile::Pool& p) {
             // The empty folder makes loose files valid and the depth of 1 makes fixed folders
             // valid, so only the combination of the two is left to refuse.
             p.folder = "";
             p.looseFiles = true;
             p.fixedFolders = {"Kicks"};
             p.maxDepth = 1;
         }),
         {"A pool of loose files has no fixed folders."}},
        {"fixed folders deeper than one",
         pool,
         inPool([](DeviceProfile::Pool& p) { p.fixedFolders = {"Kicks"}; }),
         {"Fixed folders are one level deep."}},
        {"a blank pool title", pool, inPool([](DeviceProfile::Pool& p) { p.title = " "; }),
         {"The pool needs a title."}},
        {"65,535 entries a folder", pool,
         inPool([](DeviceProfile::Pool& p) { p.maxEntriesPerFolder = 65'535; }), {}},
        {"65,536 entries a folder", pool,
         inPool([](DeviceProfile::Pool& p) { p.maxEntriesPerFolder = 65'536; }), {entriesRule}},
        {"no entries a folder", pool, inPool([](DeviceProfile::Pool& p) { p.maxEntriesPerFolder = 0; }),
         {entriesRule}},
        {"16 folders deep", pool, inPool([](DeviceProfile::Pool& p) { p.maxDepth = 16; }), {}},
        {"17 folders deep", pool, inPool([](DeviceProfile::Pool& p) { p.maxDepth = 17; }), {depthRule}},
        {"no folders deep", pool, inPool([](DeviceProfile::Pool& p) { p.maxDepth = 0; }), {depthRule}},

        // The whole device: files as they are go only to a plain pool.
        {"files as they are to a pool", pool, audio([](DeviceProfile::Audio& a) { a.convert = false; }), {}},
        {"files as they are to banks", files, audio([](DeviceProfile::Audio& a) { a.convert = false; }),
         {asTheyAreRule}},
        {"files as they are with cue points", cued, audio([](DeviceProfile::Audio& a) { a.convert = false; }),
         {asTheyAreRule}},
    };
    // Every base must be free of problems before any change, otherwise a sentence in a row could
    // come from the base and not from the edit. A new base belongs in this list as well.
    for (const auto* base : {&pool, &folders, &files, &reels, &named, &letters, &kits, &cued, &sets})
        EXPECT_EQ(base->problems(), Strings{}) << base->id;
    for (const auto& c : cases) {
        // Works on a copy, so one row's edit cannot reach the next row that uses the same base.
        DeviceProfile p = c.base;
        c.change(p);
        // Compares the whole list, including its order, so a missing, extra or moved sentence
        // fails the row. The row's description is printed to tell which one it was.
        EXPECT_EQ(p.problems(), c.expected) << c.what;
        // Runs for the accepted rows too, so isUsable() cannot drift from problems() in either
        // direction.
        EXPECT_EQ(p.isUsable(), c.expected.empty()) << c.what;
    }
}

// Holds the shipped profiles to the same rules as any other. Tightening a limit in problems()
// therefore fails here if a built-in device no longer fits, and a profile added to builtIn() is
// covered without a change to this test.
TEST(DeviceProfileRulesTest, EveryBuiltInIsUsable) {
    for (const DeviceProfile& p : DeviceProfile::builtIn()) EXPECT_EQ(p.problems(), Strings{}) << p.id;
}

}  // namespace
}  // namespace velk
