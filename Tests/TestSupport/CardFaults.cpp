/*
 * Wraps one card file manager in another to test how writers cope with faults and with FAT naming.
 * Each changing or checking call on the faulty manager goes through `begin`, which numbers it and
 * looks up a planned fault; the call then passes to the inner manager, acts in part or throws. The
 * sweep first records an undisturbed write to learn its calls, then repeats the write with a fault
 * at each of them. The FAT layer rewrites paths before passing calls on. Both wrappers hold the
 * inner manager by reference, so it must outlive them.
 */
#include "TestSupport/CardFaults.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <system_error>
#include <utility>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Devices/Sending/LiveCardFileManager.hpp"

namespace velk::test {

namespace fs = std::filesystem;

std::string_view toString(CardFault fault) {
    switch (fault) {
        case CardFault::fail: return "fail";
        case CardFault::halfAct: return "halfAct";
        case CardFault::corrupt: return "corrupt";
    }
    return "fail";
}

FaultyCardFileManager::FaultyCardFileManager(CardFileManager& inner) : inner_(inner) {}

// Calls count from 1, and a second mode for the same call replaces the first.
void FaultyCardFileManager::failAt(std::size_t call, CardFault mode) { faults_[call] = mode; }

void FaultyCardFileManager::crashAt(std::size_t call) { crashAt_ = call; }

std::string FaultyCardFileManager::callList() const {
    std::string text;
    // Gives one line per call, such as "3 moveItem kick.wav", with only the file name of the first
    // path.
    for (std::size_t i = 0; i < calls_.size(); ++i)
        text += std::to_string(i + 1) + " " + calls_[i].operation + " " + calls_[i].item.filename().string() + "\n";
    return text;
}

std::optional<CardFault> FaultyCardFileManager::begin(CardCall call) {
    // Recording comes first because the new size is this call's 1-based number, which both lookups
    // below rely on. A struck call therefore appears in the list too.
    calls_.push_back(std::move(call));
    // The default 0 never matches, as the size is at least 1 here. `_exit` runs no destructors, so
    // the card and any temporary folders stay as the cut-off write left them.
    if (calls_.size() == crashAt_) ::_exit(0);
    const auto fault = faults_.find(calls_.size());
    if (fault == faults_.end()) return std::nullopt;
    return fault->second;
}

CardFileManager::Kind FaultyCardFileManager::kind(const fs::path& item) { return inner_.kind(item); }

std::optional<std::vector<std::string>> FaultyCardFileManager::contents(const fs::path& folder) {
    return inner_.contents(folder);
}

std::optional<std::int64_t> FaultyCardFileManager::availableCapacity(const fs::path& volume) {
    return inner_.availableCapacity(volume);
}

void FaultyCardFileManager::copyFile(const fs::path& from, const fs::path& to) {
    const auto fault = begin({"copyFile", from, to});
    if (!fault) return inner_.copyFile(from, to);
    if (*fault == CardFault::fail) throw CardFileError("open", to, EIO);
    std::string bytes = readFile(from);
    if (*fault == CardFault::halfAct) {
        // A 5-byte file leaves 2 bytes at the destination. Writing through the inner manager keeps
        // this step out of the recording, so later call numbers do not shift.
        inner_.writeNewFile(to, std::string_view(bytes).substr(0, bytes.size() / 2));
        throw CardFileError("write", to, EIO);
    }
    // An empty file has no byte to flip, so it gets one and the copy ends up as the single byte
    // 0x01.
    if (bytes.empty()) bytes.push_back('\0');
    // Flips the lowest bit of the middle byte (index 2 of 5). The length stays the same and
    // nothing is thrown, so only comparing the contents reveals the damage.
    bytes[bytes.size() / 2] = static_cast<char>(bytes[bytes.size() / 2] ^ 0x01);
    inner_.writeNewFile(to, bytes);
}

void FaultyCardFileManager::writeNewFile(const fs::path& file, std::string_view bytes) {
    const auto fault = begin({"writeNewFile", file, {}});
    if (!fault) return inner_.writeNewFile(file, bytes);
    if (*fault == CardFault::halfAct) {
        inner_.writeNewFile(file, bytes.substr(0, bytes.size() / 2));
        throw CardFileError("write", file, EIO);
    }
    // Reached by `corrupt` as well as `fail`; nothing has been written in either case.
    throw CardFileError("open", file, EIO);
}

void FaultyCardFileManager::makeFolder(const fs::path& folder, unsigned permissions) {
    const auto fault = begin({"makeFolder", folder, {}});
    if (!fault) return inner_.makeFolder(folder, permissions);
    // Here `halfAct` does the whole step and then reports failure, so the caller sees an error
    // although the folder exists. Moves, removals and flushes behave the same way.
    if (*fault == CardFault::halfAct) inner_.makeFolder(folder, permissions);
    throw CardFileError("mkdir", folder, EIO);
}

void FaultyCardFileManager::moveItem(const fs::path& from, const fs::path& to) {
    const auto fault = begin({"moveItem", from, to});
    if (!fault) return inner_.moveItem(from, to);
    if (*fault == CardFault::halfAct) inner_.moveItem(from, to);
    throw CardFileError("rename", to, EIO);
}

void FaultyCardFileManager::removeItem(const fs::path& item) {
    const auto fault = begin({"removeItem", item, {}});
    if (!fault) return inner_.removeItem(item);
    if (*fault == CardFault::halfAct) inner_.removeItem(item);
    throw CardFileError("unlink", item, EIO);
}

void FaultyCardFileManager::removeEmptyFolder(const fs::path& folder) {
    const auto fault = begin({"removeEmptyFolder", folder, {}});
    if (!fault) return inner_.removeEmptyFolder(folder);
    if (*fault == CardFault::halfAct) inner_.removeEmptyFolder(folder);
    throw CardFileError("rmdir", folder, EIO);
}

bool FaultyCardFileManager::contentsEqual(const fs::path& a, const fs::path& b) {
    const auto fault = begin({"contentsEqual", a, b});
    if (!fault) return inner_.contentsEqual(a, b);
    // All modes throw here: a fault shows as a failed read, never as a "not equal" answer.
    throw CardFileError("read", b, EIO);
}

void FaultyCardFileManager::syncVolume(const fs::path& item) {
    const auto fault = begin({"syncVolume", item, {}});
    if (!fault) return inner_.syncVolume(item);
    if (*fault == CardFault::halfAct) inner_.syncVolume(item);
    throw CardFileError("syncfs", item, EIO);
}

std::vector<CardCall> recordCardCalls(const CardMake& make, const CardWrite& write) {
    TempDir card("card");
    make(card.path());
    LiveCardFileManager live;
    FaultyCardFileManager recording(live);
    write(recording, card.path());
    // The return by value copies the calls before the local recorder goes away.
    return recording.calls();
}

std::vector<CardFaultRun> runEveryCardFault(const CardMake& make, const CardWrite& write) {
    // The numbers fit the later runs only if `make` and `write` do the same calls in the same
    // order each time. Seven recorded calls give 21 runs, three modes for each.
    const std::vector<CardCall> recorded = recordCardCalls(make, write);
    std::vector<CardFaultRun> runs;
    for (std::size_t call = 1; call <= recorded.size(); ++call) {
        for (const CardFault mode : allCardFaults) {
            TempDir card("card");
            make(card.path());
            CardFaultRun run;
            run.call = call;
            run.mode = mode;
            // Taken from the recording, so its paths belong to that run's card and not to this
            // one.
            run.struck = recorded[call - 1];
            run.before = CardSnapshot::of(card.path());
            LiveCardFileManager live;
            FaultyCardFileManager faulty(live);
            faulty.failAt(call, mode);
            try {
                write(faulty, card.path());
            } catch (const Error& error) {
                run.error = error.what();
            }
            // Taken after the write has returned or thrown, so it includes whatever the writer did
            // to recover.
            run.after = CardSnapshot::of(card.path());
            run.callList = faulty.callList();
            runs.push_back(std::move(run));
        }
    }
    return runs;
}

namespace {

// The form used for comparing: "Kick.WAV. " becomes "kick.wav". `tolower` needs the unsigned char,
// since a negative value would be undefined.
std::string fatFolded(std::string name) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    std::transform(name.begin(), name.end(), name.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return name;
}

// The form a new entry gets: trailing dots and blanks go, but the case stays.
std::string fatStored(std::string name) {
    while (!name.empty() && (name.back() == '.' || name.back() == ' ')) name.pop_back();
    return name;
}

}  // namespace

FatNames::FatNames(CardFileManager& inner, fs::path root) : inner_(inner), root_(std::move(root)) {}

fs::path FatNames::resolved(const fs::path& path) const {
    const fs::path relative = path.lexically_relative(root_);
    // A path outside the root, such as a library file being copied in, is returned unchanged. The
    // root itself gives ".", which the loop skips.
    if (relative.empty() || relative.string().starts_with("..")) return path;
    fs::path current = root_;
    for (const fs::path& part : relative) {
        if (part == ".") continue;
        const std::string wanted = fatFolded(part.string());
        // The fallback when no entry matches. With only "Bank 1" on the card, "BANK 1./Kick.wav. "
        // resolves to "Bank 1/Kick.wav".
        fs::path next = current / fatStored(part.string());
        std::error_code ec;
        // A folder that does not exist yet only sets `ec`, so the remaining parts keep their
        // stored form. The disk is read afresh each time, so entries made by earlier calls are
        // found.
        for (fs::directory_iterator it(current, ec), end; !ec && it != end; it.increment(ec)) {
            if (fatFolded(it->path().filename().string()) == wanted) {
                next = it->path();
                break;
            }
        }
        current = next;
    }
    return current;
}

CardFileManager::Kind FatNames::kind(const fs::path& item) { return inner_.kind(resolved(item)); }

std::optional<std::vector<std::string>> FatNames::contents(const fs::path& folder) {
    return inner_.contents(resolved(folder));
}

std::optional<std::int64_t> FatNames::availableCapacity(const fs::path& volume) {
    return inner_.availableCapacity(resolved(volume));
}

void FatNames::copyFile(const fs::path& from, const fs::path& to) { inner_.copyFile(resolved(from), resolved(to)); }

void FatNames::writeNewFile(const fs::path& file, std::string_view bytes) { inner_.writeNewFile(resolved(file), bytes); }

void FatNames::makeFolder(const fs::path& folder, unsigned permissions) {
    inner_.makeFolder(resolved(folder), permissions);
}

// Both ends are resolved, so a destination differing from an existing entry only in case means
// that entry.
void FatNames::moveItem(const fs::path& from, const fs::path& to) { inner_.moveItem(resolved(from), resolved(to)); }

void FatNames::removeItem(const fs::path& item) { inner_.removeItem(resolved(item)); }

bool FatNames::contentsEqual(const fs::path& a, const fs::path& b) {
    return inner_.contentsEqual(resolved(a), resolved(b));
}

void FatNames::removeEmptyFolder(const fs::path& folder) { inner_.removeEmptyFolder(resolved(folder)); }

void FatNames::syncVolume(const fs::path& item) { inner_.syncVolume(resolved(item)); }

}  // namespace velk::test
