/*
 * Builds the twelve samplers the program knows without a custom profile. Small helpers fill in the
 * parts that most devices share, a make function per device then adds what sets it apart, and the
 * public accessors keep the results as constants for the rest of the run. A part that is never
 * assigned stays an absent optional, and the supports functions read that as a missing feature.
 * The helpers start from the struct defaults, which differ in places from the fallbacks used when
 * a profile is read from JSON.
 */
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace velk {
namespace {

using Recognition = DeviceProfile::Recognition;
using Audio = DeviceProfile::Audio;
using Banks = DeviceProfile::Banks;
using Pool = DeviceProfile::Pool;

Recognition builtInRecognition(std::vector<std::string> markers, std::string root,
                               std::vector<std::string> fileSystems) {
    // Structure, set-up text and writesWhileRunning keep their defaults; a make function that
    // needs them sets them afterwards.
    Recognition r;
    r.markers = std::move(markers);
    r.root = std::move(root);
    r.fileSystems = std::move(fileSystems);
    return r;
}

Audio builtInAudio(std::int64_t bitDepth, double sampleRate, bool mono, std::optional<double> maxSeconds = {}) {
    // Stereo stays false and convert stays true unless the make function changes them. Leaving out
    // maxSeconds means no length limit.
    Audio a;
    a.bitDepth = bitDepth;
    a.sampleRate = sampleRate;
    a.mono = mono;
    a.maxSeconds = maxSeconds;
    return a;
}

DeviceProfile builtInProfile(std::string id, std::string name, std::string shortName, Recognition recognition,
                             Audio audio) {
    DeviceProfile profile;
    profile.setIdentity(std::move(id), std::move(name), std::move(shortName));
    profile.recognition = std::move(recognition);
    profile.audio = audio;
    return profile;
}

// A pool with the given folder and title and the usual limits otherwise.
Pool builtInPool(std::string folder, std::string title, std::int64_t maxEntries, std::int64_t maxDepth) {
    // Fixed folders stay empty and perSet stays false, so by default any folder may be made and
    // the pool is not kept per set.
    Pool pool;
    pool.folder = std::move(folder);
    pool.title = std::move(title);
    pool.maxEntriesPerFolder = maxEntries;
    pool.maxDepth = maxDepth;
    return pool;
}

Banks builtInBanks(Banks::SlotKind kind, std::int64_t slots, std::int64_t banks, std::string setPrefix) {
    // maxSets stays 0, so the set prefix alone does not give a device sets. The bank folder prefix
    // and info file stay empty, which means plain bank folders without stored names.
    Banks made;
    made.slotKind = kind;
    made.slotsPerBank = slots;
    made.maxBanksPerSet = banks;
    made.setFolderPrefix = std::move(setPrefix);
    return made;
}

DeviceProfile makeSquidSalmple() {
    DeviceProfile p = builtInProfile("alm-squid-salmple", "ALM Squid Salmple", "Squid",
                                     builtInRecognition({"ALM022/"}, "ALM022", {"FAT32"}),
                                     builtInAudio(16, 44'100, true, 11));
    // The only built-in with cues, and so the only one with a join preset: up to 64 cues in a file
    // and 0.1 seconds of silence.
    p.cues = DeviceProfile::Cues{64, 0.1};
    Banks banks = builtInBanks(Banks::SlotKind::folder, 8, 99, "Set ");
    // A count above 0 is what makes supportsSets() true. With 99 banks of 8 slots in each of 16
    // sets, the layout has room for 16 x 99 x 8 = 12,672 slots.
    banks.maxSets = 16;
    banks.bankFolderPrefix = "Bank ";
    // Naming an info file switches supportsBankNames() on.
    banks.infoFile = "info.txt";
    banks.legacySlotFilePrefix = "Chan-";
    p.banks = banks;
    p.pool = builtInPool("Pool", "Pool", 256, 8);
    p.sampleParameters = SampleParameterSpec::squidSalmple();
    return p;
}

DeviceProfile makeQueenOfPentacles() {
    DeviceProfile p = builtInProfile("endorphines-queen-of-pentacles", "Endorphin.es Queen of Pentacles", "Queen",
                                     builtInRecognition({}, "", {"FAT32", "FAT16"}), builtInAudio(16, 44'100, false));
    // There is no marker to look for, so the folder structure has to identify the drive. The same
    // holds for the other built-ins with an empty marker list.
    p.recognition.structure = Recognition::Structure::bankFolders;
    p.banks = builtInBanks(Banks::SlotKind::file, 4, 8, "Set ");
    return p;
}

DeviceProfile makeDistingSD() {
    DeviceProfile p = builtInProfile("expert-sleepers-disting-mk4-ex", "Expert Sleepers disting mk4/EX",
                                     "disting mk4/EX", builtInRecognition({"playlist.txt"}, "", {"FAT32"}),
                                     builtInAudio(16, 44'100, false));
    // Goes into the set-up file, which takes its name from the first marker, here playlist.txt. A
    // folder put ahead of it in the list would leave no file name to use.
    p.recognition.setUpFileText = "disting playlist v1\n";
    Pool pool = builtInPool("", "Folders", 100, 1);
    // Root and pool folder are both empty, so the pool is the top of the drive and these folders
    // lie right beside the sample folders.
    pool.ignoredFolders = {"MIDI", "wavetables", "scl", "kbm", "help", "!RECORD", "!RECORD1", "exciters"};
    p.pool = pool;
    return p;
}

DeviceProfile makeDistingNT() {
    // The markers and the root are separate things here: the four folders identify the drive,
    // while samples go into "samples", which is not a marker itself.
    DeviceProfile p = builtInProfile(
        "expert-sleepers-disting-nt", "Expert Sleepers disting NT", "disting NT",
        builtInRecognition({"presets/", "programs/", "ui_scripts/", "FMSYX/"}, "samples", {"FAT32", "exFAT"}),
        builtInAudio(24, 48'000, false));
    p.pool = builtInPool("", "Samples", 1000, 1);
    return p;
}

DeviceProfile makeSampleDrum() {
    DeviceProfile p = builtInProfile("erica-sample-drum", "Erica Synths Sample Drum", "Sample Drum",
                                     builtInRecognition({"SAMPLES/"}, "SAMPLES", {"FAT32"}),
                                     builtInAudio(16, 48'000, true, 30));
    p.names.fileStemMaxLength = 16;
    Pool pool = builtInPool("", "Samples", 100, 1);
    // The pool folder is empty, so the pool is the root SAMPLES and the ignored folder is
    // SAMPLES/REC.
    pool.ignoredFolders = {"REC"};
    p.pool = pool;
    return p;
}

DeviceProfile makeNebulae() {
    DeviceProfile p = builtInProfile("qu-bit-nebulae", "Qu-Bit Nebulae", "Nebulae",
                                     builtInRecognition({"neb_log.txt", "*.instr", "*.pd"}, "", {"FAT32"}),
                                     builtInAudio(24, 48'000, false));
    // Files go over as they are, so the type list below matters: a file of another type is not
    // converted into one that fits.
    p.audio.convert = false;
    p.names.fileStemMaxLength = 64;
    // The one title shown in the user's language ("Audio Files" is its key).
    Pool pool = builtInPool("", "Audio Files", 65'535, 1);
    // Files may lie directly in the pool's top folder, which here is the top of the drive.
    pool.looseFiles = true;
    pool.fileTypes = {"wav", "flac", "aif", "aiff"};
    // Counted in units of 1,000,000 bytes, so the limit is 75,000,000 bytes and not the 78,643,200
    // that binary megabytes would give.
    pool.maxTotalMegabytes = 75;
    p.pool = pool;
    return p;
}

DeviceProfile makeMorphagene() {
    DeviceProfile p = builtInProfile("make-noise-morphagene", "Make Noise Morphagene", "Morphagene",
                                     builtInRecognition({}, "", {"FAT32"}), builtInAudio(32, 48'000, false, 174));
    p.recognition.structure = Recognition::Structure::reelFiles;
    p.recognition.writesWhileRunning = true;
    // The only built-in that asks for stereo; the other profiles leave the flag false.
    p.audio.stereo = true;
    // One bank of 32 reels. Without sets or a pool, supportsCollectionSend() is false for this
    // device.
    Banks banks = builtInBanks(Banks::SlotKind::reelFile, 32, 1, "Set ");
    banks.slotFilePrefix = "mg";
    p.banks = banks;
    return p;
}

DeviceProfile makeER301() {
    DeviceProfile p = builtInProfile("orthogonal-devices-er-301", "Orthogonal Devices ER-301", "ER-301",
                                     builtInRecognition({"ER-301/"}, "ER-301/samples", {"FAT32", "exFAT"}),
                                     builtInAudio(24, 48'000, false));
    // The marker is only the upper folder, so a card that has ER-301 but no samples folder inside
    // it still carries the marker.
    p.recognition.writesWhileRunning = true;
    p.audio.convert = false;
    Pool pool = builtInPool("", "Sample Pool", 65'535, 8);
    pool.fileTypes = {"wav"};
    p.pool = pool;
    return p;
}

DeviceProfile makeOctatrack() {
    DeviceProfile p = builtInProfile("elektron-octatrack", "Elektron Octatrack", "Octatrack",
                                     builtInRecognition({}, "", {"FAT32", "FAT16"}), builtInAudio(16, 44'100, false));
    p.recognition.structure = Recognition::Structure::setFolders;
    Pool pool = builtInPool("AUDIO", "Audio Pool", 1024, 8);
    // Independent of supportsSets(), which is false here because the profile has no banks. Code
    // that places pool files has to look at this flag instead.
    pool.perSet = true;
    p.pool = pool;
    return p;
}

DeviceProfile makeArbhar() {
    // The empty file system list makes reads() accept any drive.
    DeviceProfile p =
        builtInProfile("instruo-arbhar", "Instru\u014D arbhar", "arbhar",
                       builtInRecognition({"_arbhar_library/", "_arbhar_scenes/"}, "_arbhar_library", {}),
                       builtInAudio(24, 48'000, false, 13));
    // This replaces the whole default, so space, hyphen and underscore are repeated to keep them
    // allowed beside "#".
    p.names.extraCharacters = " -_#";
    Pool pool = builtInPool("", "Library", 1, 1);
    // Makes 36 names, from "1_1_sample" through "1_6_sample" and "2_1_sample" to "6_6_sample".
    // Because the list is not empty, no other folder may be made and supportsCollectionSend() is
    // false.
    for (int i = 1; i <= 6; ++i)
        for (int j = 1; j <= 6; ++j)
            pool.fixedFolders.push_back(NumberText::integer(i) + "_" + NumberText::integer(j) + "_sample");
    p.pool = pool;
    return p;
}

DeviceProfile makeRadioMusic() {
    DeviceProfile p = builtInProfile("music-thing-radio-music", "Music Thing Modular Radio Music", "Radio Music",
                                     builtInRecognition({"settings.txt"}, "", {"FAT32", "exFAT"}),
                                     builtInAudio(16, 44'100, true));
    p.recognition.setUpFileText = "# Radio Music v2 settings file\n";
    p.names.leadingCharactersToStrip = "_";
    Banks banks = builtInBanks(Banks::SlotKind::namedFiles, 250, 16, "Set ");
    // Numbering starts at 0 with two digits, so the 16 banks run from 00 to 15.
    banks.firstBankNumber = 0;
    banks.bankNumberDigits = 2;
    // This limit is reached long before the slots run out: 16 banks of 250 would be 4,000 files,
    // while three full banks already hold 750 of the 800.
    banks.maxTotalFiles = 800;
    banks.fileTypes = {"wav", "aif", "aiff", "raw"};
    p.banks = banks;
    return p;
}

DeviceProfile makeRample() {
    DeviceProfile p = builtInProfile("squarp-rample", "Squarp Instruments Rample", "Rample",
                                     builtInRecognition({}, "", {}), builtInAudio(16, 44'100, true));
    p.recognition.structure = Recognition::Structure::kitFolders;
    p.recognition.writesWhileRunning = true;
    Banks banks = builtInBanks(Banks::SlotKind::voiceFile, 4, 2600, "");
    // Banks are named by letter and number, unlike the other built-ins, which keep the numbered
    // default.
    banks.bankNaming = Banks::BankNaming::letterNumber;
    banks.fileTypes = {"wav"};
    p.banks = banks;
    return p;
}

}  // namespace

// Function-local statics: each is built once, on first use, from any thread.
const DeviceProfile& DeviceProfile::squidSalmple() {
    static const DeviceProfile profile = makeSquidSalmple();
    return profile;
}
const DeviceProfile& DeviceProfile::queenOfPentacles() {
    static const DeviceProfile profile = makeQueenOfPentacles();
    return profile;
}
const DeviceProfile& DeviceProfile::distingSD() {
    static const DeviceProfile profile = makeDistingSD();
    return profile;
}
const DeviceProfile& DeviceProfile::distingNT() {
    static const DeviceProfile profile = makeDistingNT();
    return profile;
}
const DeviceProfile& DeviceProfile::sampleDrum() {
    static const DeviceProfile profile = makeSampleDrum();
    return profile;
}
const DeviceProfile& DeviceProfile::nebulae() {
    static const DeviceProfile profile = makeNebulae();
    return profile;
}
const DeviceProfile& DeviceProfile::morphagene() {
    static const DeviceProfile profile = makeMorphagene();
    return profile;
}
const DeviceProfile& DeviceProfile::er301() {
    static const DeviceProfile profile = makeER301();
    return profile;
}
const DeviceProfile& DeviceProfile::octatrack() {
    static const DeviceProfile profile = makeOctatrack();
    return profile;
}
const DeviceProfile& DeviceProfile::arbhar() {
    static const DeviceProfile profile = makeArbhar();
    return profile;
}
const DeviceProfile& DeviceProfile::radioMusic() {
    static const DeviceProfile profile = makeRadioMusic();
    return profile;
}
const DeviceProfile& DeviceProfile::rample() {
    static const DeviceProfile profile = makeRample();
    return profile;
}

const std::vector<DeviceProfile>& DeviceProfile::builtIn() {
    // The vector holds copies, so an entry is equal to the accessor's profile but lies at another
    // address. Compare by value or id, not by pointer. The first call also builds any profile not
    // used before.
    static const std::vector<DeviceProfile> list{squidSalmple(), queenOfPentacles(), distingSD(), distingNT(),
                                                 sampleDrum(),   nebulae(),          morphagene(), er301(),
                                                 octatrack(),    arbhar(),           radioMusic(), rample()};
    return list;
}

// Refers to the accessor's own object and not to the first entry of builtIn(), so asking for it
// does not build the whole list.
const DeviceProfile& DeviceProfile::defaultDevice() { return squidSalmple(); }

}  // namespace velk
