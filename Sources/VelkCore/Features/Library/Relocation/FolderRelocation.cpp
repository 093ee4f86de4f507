/*
 * Works out which stored folder a picked folder used to be by comparing the content of a few of
 * its audio files with the fingerprints in the library. identify leads the work: it resolves the
 * path, refuses folders that overlap a library folder, samples and fingerprints files, lets
 * matches turn hits into a root and a prefix, and ranks those by the distinct samples matched. The
 * path helpers rest on one convention: a folder prefix ends with "/", and the empty prefix means
 * the whole root. No state is kept between calls, and refusals are thrown as RelocationProblem
 * values.
 */
#include "VelkCore/Features/Library/Relocation/FolderRelocation.hpp"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <memory>
#include <unordered_set>
#include <utility>

#include "VelkCore/Support/Audio/AudioFileSupport.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"
#include "VelkCore/Support/Text/LocalizedCompare.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"

namespace velk {

// MARK: Problems

RelocationProblem RelocationProblem::notAFolder() {
    return {Case::notAFolder, "", "That is a file, not a folder. Choose the folder you moved."};
}

RelocationProblem RelocationProblem::alreadyInLibrary() {
    return {Case::alreadyInLibrary, "", "That folder is already in your library."};
}

RelocationProblem RelocationProblem::insideLibrary(std::string name) {
    // The sentence is built before the return because the name is moved into the payload there,
    // and braced arguments are evaluated from left to right.
    std::string sentence = "That folder is inside \u201C" + name +
                           "\u201D, which is already in your library. Choose the folder you moved itself.";
    return {Case::insideLibrary, std::move(name), sentence};
}

RelocationProblem RelocationProblem::oldFolderStillHasSounds(std::string name) {
    std::string sentence = "\u201C" + name +
                           "\u201D is still at its old place and holds sounds. Remove it from the library first, "
                           "or move those files, then try again.";
    return {Case::oldFolderStillHasSounds, std::move(name), sentence};
}

RelocationProblem RelocationProblem::nothingMatches() {
    return {Case::nothingMatches, "",
            "This folder does not look like a folder in your library. Choose the folder you moved, or add it with "
            "File > Add Folder\u2026."};
}

RelocationProblem RelocationProblem::unreadableFolder() {
    return {Case::unreadableFolder, "",
            "That folder could not be read. Choose it again, or check that the drive is still connected."};
}

RelocationProblem RelocationProblem::storedFolderMissing() {
    return {Case::storedFolderMissing, "",
            "That folder is not in your library any more. Close this and choose File > Locate Moved Folder\u2026 "
            "again."};
}

RelocationProblem RelocationProblem::storeFailure(std::string message) {
    std::string sentence = "Could not locate folder: " + message + ".";
    return {Case::storeFailure, std::move(message), sentence};
}

// MARK: Paths

namespace {

bool startsWith(std::string_view text, std::string_view prefix) {
    return text.size() >= prefix.size() && text.compare(0, prefix.size(), prefix) == 0;
}

bool endsWith(std::string_view text, std::string_view suffix) {
    return text.size() >= suffix.size() && text.compare(text.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// Closes the stream on each way out of a loop pass, including an exception from a visitor;
// unique_ptr does not call it for a null pointer.
struct DirCloser {
    void operator()(DIR* dir) const { ::closedir(dir); }
};

// Opens a folder below `parent` without following a link at its place.
std::unique_ptr<DIR, DirCloser> openFolderAt(int parent, const char* name) {
    const int fd = ::openat(parent, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return nullptr;
    // On success the stream owns the descriptor and closedir closes both. On failure the
    // descriptor is still ours, so it is closed here before the null pointer is returned.
    DIR* dir = ::fdopendir(fd);
    if (!dir) ::close(fd);
    return std::unique_ptr<DIR, DirCloser>(dir);
}

}  // namespace

// realpath allocates the result itself when given no buffer, so it must be released with free, not
// delete. When it fails, for instance because the folder is gone, callers compare the path exactly
// as it was given.
std::string FolderRelocation::canonicalPath(const std::string& path) {
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr), &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

std::string FolderRelocation::pickedPath(const std::string& path) {
    std::string trimmed = path;
    // "/music/" becomes "/music", while "/" keeps its only character. The trim matters most when
    // resolving fails, since the text then comes back as it is and would not equal a stored path
    // without the slash.
    if (trimmed.size() > 1 && trimmed.back() == '/') trimmed.pop_back();
    return canonicalPath(trimmed);
}

// The closing slash keeps prefix tests on component borders: "/music/" does not begin
// "/music2/Kick.wav", but "/music" would. An empty path becomes "/".
std::string FolderRelocation::folderForm(std::string path) {
    if (path.empty() || path.back() != '/') path += '/';
    return path;
}

std::string FolderRelocation::prefixRangeEnd(const std::string& prefix) {
    std::string end = prefix;
    // For "Drums/" the end is "Drums0", so the half-open range from "Drums/" to "Drums0" holds
    // "Drums/Kick.wav" but not "Drums2/Kick.wav". This relies on bytewise order. An empty prefix
    // gives an empty end, which bounds nothing, so the whole root needs its own case.
    if (!end.empty() && end.back() == '/') end.back() = '0';  // '0' follows '/'
    return end;
}

std::string FolderRelocation::folderPath(const std::string& rootPath, const std::string& prefix) {
    if (prefix.empty()) return rootPath;
    std::string path = folderForm(rootPath);
    // The prefix loses its closing slash, because stored folder paths have none: "/music" and
    // "Drums/Kicks/" give "/music/Drums/Kicks".
    path.append(prefix, 0, prefix.back() == '/' ? prefix.size() - 1 : prefix.size());
    return path;
}

std::optional<RelocationProblem> FolderRelocation::libraryFolderProblem(const std::string& path,
                                                                        const std::string& existing) {
    // Both paths must already be resolved, as only text is compared here. With "/music/Drums" in
    // the library, "/music/Drums/Kicks" is inside it and the problem names "Drums", "/music"
    // contains it and counts as already there, and "/music/Drums2" passes.
    const std::string& picked = path;
    const std::string rootDir = folderForm(existing);
    if (picked == existing) return RelocationProblem::alreadyInLibrary();
    if (startsWith(picked, rootDir)) return RelocationProblem::insideLibrary(RelocationPaths::lastComponent(existing));
    // The picked folder in folder form, so that "/" holds every root.
    if (startsWith(rootDir, folderForm(picked))) return RelocationProblem::alreadyInLibrary();
    return std::nullopt;
}

void FolderRelocation::ensureNotLibraryFolder(const std::string& path, const std::vector<RootRecord>& among,
                                              std::optional<std::int64_t> excludingRootID) {
    // Both sides are resolved, so a folder reached through a link still equals its stored root. A
    // root whose place is gone cannot be resolved and is compared by its stored text.
    const std::string picked = canonicalPath(path);
    for (const auto& root : among) {
        // Leaves one root out of the test, so that it cannot conflict with a path that equals or
        // overlaps its own.
        if (excludingRootID && root.id == *excludingRootID) continue;
        if (auto problem = libraryFolderProblem(picked, canonicalPath(root.path))) throw *problem;
    }
}

std::string FolderRelocation::selection(const std::string& afterMoving, std::int64_t oldRootID,
                                        const std::string& prefix, std::int64_t newRootID) {
    // A whole root that moved keeps its id and its relative folders, so the selection still holds.
    if (prefix.empty()) return afterMoving;
    const std::string folder = folderForm(prefix);
    // The "|" belongs to the test: root 3 must not claim a selection of root 31.
    const std::string head = std::to_string(oldRootID) + "|";
    if (!startsWith(afterMoving, head)) return afterMoving;
    const std::string_view rest = std::string_view(afterMoving).substr(head.size());
    if (!startsWith(rest, folder)) return afterMoving;
    // When "Drums/" of root 3 became root 7, "3|Drums/Kicks/" turns into "7|Kicks/" and "3|Drums/"
    // into "7|", the new root itself. Selections outside the prefix came back unchanged above.
    return std::to_string(newRootID) + "|" + std::string(rest.substr(folder.size()));
}

// MARK: Walking a folder

bool FolderRelocation::forEachAudioFile(const std::string& folder,
                                        const std::function<bool(const std::string&)>& visit) {
    // This descriptor stays open for the whole walk, since the sub-folders are opened relative to
    // it. It has no O_NOFOLLOW, so the top folder itself may be given as a link.
    const int top = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (top < 0) return false;
    // Sub-folders are opened relative to the top one, one at a time, so a
    // deep tree never holds more than one folder open below it.
    std::vector<std::string> pending{""};
    std::string relPath;  // reused, so most entries cost no allocation
    // Tells only whether the top folder could be read. A visitor that stops the walk early still
    // gets true, so callers have to record their own finding.
    bool opened = true;
    bool stopped = false;
    while (!pending.empty() && !stopped) {
        // Moved out before the pop, because sub-folders found below are pushed onto the same
        // vector. Folders are taken last in, first out, and entries come in directory order, so
        // visitors must not expect sorted paths.
        const std::string relFolder = std::move(pending.back());
        pending.pop_back();
        // Opening "." gives the top folder a second descriptor, so closing the stream leaves `top`
        // usable for the sub-folders.
        auto dir = openFolderAt(top, relFolder.empty() ? "." : relFolder.c_str());
        if (!dir) {
            if (relFolder.empty()) opened = false;
            continue;
        }
        // Borrowed from the stream, which closes it; it must not be closed here.
        const int dirFD = ::dirfd(dir.get());
        while (const dirent* entry = ::readdir(dir.get())) {
            const char* name = entry->d_name;
            if (name[0] == '.') continue;  // hidden, and "." and ".."
            unsigned char type = entry->d_type;
            // Some file systems leave the type out, so it is looked up without following links. A
            // link ends up as DT_UNKNOWN again and matches neither branch below.
            if (type == DT_UNKNOWN) {
                struct stat info {};
                if (::fstatat(dirFD, name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;
                type = S_ISDIR(info.st_mode) ? DT_DIR : (S_ISREG(info.st_mode) ? DT_REG : DT_UNKNOWN);
            }
            if (type == DT_DIR) {
                // The pending entry carries its own closing slash, so a file name can be appended
                // directly: "Drums/" and "Kick.wav" give "Drums/Kick.wav".
                pending.push_back(relFolder + name + "/");
            } else if (type == DT_REG && AudioFileSupport::isSupportedName(name)) {
                relPath.assign(relFolder).append(name);
                if (!visit(relPath)) {
                    stopped = true;
                    break;
                }
            }
        }
    }
    ::close(top);
    return opened;
}

std::optional<bool> FolderRelocation::containsSupportedAudio(const std::string& path) {
    // This check follows links, and a missing path or a plain file answers false. The empty
    // optional is kept for a folder that exists but cannot be opened, so "unknown" is not mistaken
    // for "no sounds".
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) return false;
    bool found = false;
    if (!forEachAudioFile(path, [&](const std::string&) {
            found = true;
            // One hit settles the answer, so the walk ends at the first audio file.
            return false;
        })) {
        return std::nullopt;
    }
    return found;
}

// MARK: Sampling

void FolderRelocation::insert(std::string_view path, std::vector<SampledPath>& into, std::size_t limit) {
    // Full implies a limit above zero and therefore a last entry, which makes the back() calls
    // below valid.
    const bool full = limit > 0 && into.size() >= limit;
    // ASCII text is its own composition: most paths of a large folder are
    // turned away here without a copy.
    const bool ascii = std::all_of(path.begin(), path.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // A path equal to the last entry is dropped too: it would go in after its equal and fall off
    // again at once.
    if (full && ascii && path >= into.back().composed) return;
    std::string composed = ascii ? std::string(path) : UnicodeText::normalizedNFC(path);
    if (full && composed >= into.back().composed) return;
    // With limit 2 and "a.wav", "c.wav" in the list, "b.wav" goes in between and "c.wav" falls
    // off. The list must already be sorted by the composed form for this search to work.
    auto at = std::upper_bound(into.begin(), into.end(), composed,
                               [](const std::string& value, const SampledPath& entry) { return value < entry.composed; });
    into.insert(at, SampledPath{std::move(composed), std::string(path)});
    if (into.size() > limit) into.pop_back();
}

std::vector<std::string> FolderRelocation::pickedAudioFiles(const std::string& folder, std::size_t limit) {
    std::vector<SampledPath> sampled;
    // Room for one entry above the limit, because insert adds first and trims afterwards.
    sampled.reserve(limit + 1);
    if (!forEachAudioFile(folder, [&](const std::string& relPath) {
            insert(relPath, sampled, limit);
            return true;
        })) {
        throw RelocationProblem::unreadableFolder();
    }
    std::vector<std::string> paths;
    paths.reserve(sampled.size());
    // The spelling found on disk is returned, not the composed one used for sorting, because
    // identify opens the files by these paths.
    for (auto& entry : sampled) paths.push_back(std::move(entry.path));
    return paths;
}

// MARK: Matching

std::vector<FolderRelocation::Match> FolderRelocation::matches(
    const std::unordered_map<std::string, std::vector<std::string>>& byFingerprint, FolderRelocationStore& store) {
    if (byFingerprint.empty()) return {};
    std::vector<std::string> fingerprints;
    fingerprints.reserve(byFingerprint.size());
    for (const auto& [fingerprint, paths] : byFingerprint) fingerprints.push_back(fingerprint);

    // A set, so that a sample the store returns twice counts once. Its order is arbitrary;
    // identify sorts the matches into groups before ranking them.
    std::unordered_set<Match> found;
    for (const auto& stored : store.samplesByFingerprints(fingerprints)) {
        const auto sampled = byFingerprint.find(stored.fingerprint);
        if (sampled == byFingerprint.end()) continue;
        for (const auto& relPath : sampled->second) {
            // The same path below the root suggests that the whole root moved. A longer stored
            // path suggests a sub-folder: sampled "Kick.wav" against stored "Drums/Kick.wav" gives
            // the prefix "Drums/". The slash test keeps "BigKick.wav" from matching "Kick.wav".
            // Content that matches under an unrelated path is ignored.
            if (stored.relPath == relPath) {
                found.insert(Match{stored.rootID, "", stored.sampleID});
            } else if (stored.relPath.size() > relPath.size() && endsWith(stored.relPath, relPath) &&
                       stored.relPath[stored.relPath.size() - relPath.size() - 1] == '/') {
                // The folder part keeps its "/"; a lone "/" means the root itself.
                std::string prefix = stored.relPath.substr(0, stored.relPath.size() - relPath.size());
                if (prefix == "/") prefix.clear();
                found.insert(Match{stored.rootID, std::move(prefix), stored.sampleID});
            }
        }
    }
    return {found.begin(), found.end()};
}

// MARK: Identification

std::vector<RelocationCandidate> FolderRelocation::identify(const std::string& picked, FolderRelocationStore& store,
                                                            std::optional<std::int64_t> expectedRootID) {
    const std::string folder = pickedPath(picked);
    struct stat info {};
    // A path that does not exist fails here as well and gives the same problem as a plain file.
    if (::stat(folder.c_str(), &info) != 0 || !S_ISDIR(info.st_mode)) throw RelocationProblem::notAFolder();
    // Listing a folder needs the read right, and reaching the files in it needs the search right.
    if (::access(folder.c_str(), R_OK | X_OK) != 0) throw RelocationProblem::unreadableFolder();

    const auto roots = store.roots();
    // Comes before sampling, so a folder already in the library is refused without reading any
    // audio.
    ensureNotLibraryFolder(folder, roots, std::nullopt);

    std::unordered_map<std::string, std::vector<std::string>> byFingerprint;
    const std::string base = folderForm(folder);
    for (auto& relPath : pickedAudioFiles(folder, fingerprintLimit)) {
        // Files without a fingerprint are skipped. Copies with equal content share one key, so
        // each of their paths is tried against the stored samples.
        if (auto fingerprint = FileFingerprint::compute(base + relPath)) {
            byFingerprint[*fingerprint].push_back(std::move(relPath));
        }
    }
    const auto found = matches(byFingerprint, store);

    // The pointers refer to elements of `roots`, which must stay unchanged while this map is in
    // use.
    std::unordered_map<std::int64_t, const RootRecord*> rootsByID;
    for (const auto& root : roots) rootsByID.emplace(root.id, &root);
    auto usableRoot = [&](std::int64_t id) -> const RootRecord* {
        auto at = rootsByID.find(id);
        return at == rootsByID.end() || at->second->isTransient ? nullptr : at->second;
    };

    // With an expected root only a move of that whole root counts: matches in other roots or with
    // a prefix are ignored, and there is at most one candidate.
    if (expectedRootID) {
        const RootRecord* expected = usableRoot(*expectedRootID);
        if (!expected) throw RelocationProblem::storedFolderMissing();
        const std::int64_t stored = store.folderSampleCount(expected->id, "");
        // A root without samples can always be pointed somewhere else.
        if (stored < 1) return {RelocationCandidate{expected->id, "", expected->path, 0, 0}};
        std::unordered_set<std::int64_t> sampleIDs;
        for (const auto& match : found) {
            if (match.rootID == expected->id && match.prefix.empty()) sampleIDs.insert(match.sampleID);
        }
        if (sampleIDs.empty()) throw RelocationProblem::nothingMatches();
        return {RelocationCandidate{expected->id, "", expected->path, stored,
                                    static_cast<std::int64_t>(sampleIDs.size())}};
    }

    // Ordered by key so that equal candidates come out the same every time.
    std::map<std::pair<std::int64_t, std::string>, std::unordered_set<std::int64_t>> groups;
    for (const auto& match : found) {
        // Sample ids are gathered in a set, so two identical files that match the same stored
        // sample raise the count by one.
        if (usableRoot(match.rootID)) groups[{match.rootID, match.prefix}].insert(match.sampleID);
    }
    if (groups.empty()) throw RelocationProblem::nothingMatches();

    std::vector<RelocationCandidate> candidates;
    candidates.reserve(groups.size());
    for (const auto& [key, sampleIDs] : groups) {
        const auto& [rootID, prefix] = key;
        candidates.push_back(RelocationCandidate{rootID, prefix, folderPath(usableRoot(rootID)->path, prefix),
                                                 store.folderSampleCount(rootID, prefix),
                                                 static_cast<std::int64_t>(sampleIDs.size())});
    }
    // More matched samples come first, so 20 matches rank above 4. Equal counts are ordered by old
    // path, and where those compare equal too, the stable sort keeps the order by root id and
    // prefix from the map.
    std::stable_sort(candidates.begin(), candidates.end(), [](const auto& a, const auto& b) {
        if (a.matchedCount != b.matchedCount) return a.matchedCount > b.matchedCount;
        return localizedStandardCompare(a.oldPath, b.oldPath) < 0;
    });
    // Cut only after sorting, so the weakest candidates are the ones lost.
    if (candidates.size() > candidateLimit) candidates.resize(candidateLimit);
    return candidates;
}

}  // namespace velk
