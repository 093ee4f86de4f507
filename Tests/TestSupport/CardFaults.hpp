#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Support/Files/Cards/CardFileManager.hpp"
#include "VelkCore/Support/Files/Cards/CardSnapshot.hpp"

namespace velk::test {

// How an injected fault strikes a card call.
enum class CardFault {
    fail,     // the call fails before it does anything
    halfAct,  // half a copy is written, or the move or folder is made, then the call fails
    corrupt,  // a copy is written with one byte flipped and reported as done (other calls: fail)
};

std::string_view toString(CardFault fault);
inline constexpr CardFault allCardFaults[] = {CardFault::fail, CardFault::halfAct, CardFault::corrupt};

// One call that changes or checks the card, as the recording names it.
struct CardCall {
    std::string operation;  // "copyFile", "writeNewFile", "makeFolder", "moveItem", "removeItem",
                            // "contentsEqual", "syncVolume"
    std::filesystem::path item;
    std::filesystem::path other;  // a copy's or move's destination, a comparison's second file

    bool operator==(const CardCall&) const = default;
};

// The card file layer over another one (the live one over a temporary
// "card" folder), recording every call that changes or checks the card and
// making the k-th of them (from 1) fail, half happen, corrupt its copy or end
// the process as a power loss would. Queries (kind, contents, capacity) pass
// through unrecorded.
class FaultyCardFileManager final : public CardFileManager {
public:
    explicit FaultyCardFileManager(CardFileManager& inner);

    // May be given for several calls (a failure and then a failing move back).
    void failAt(std::size_t call, CardFault mode);
    // `_exit(0)` before the call acts: only in a forked child (a death test).
    void crashAt(std::size_t call);
    const std::vector<CardCall>& calls() const { return calls_; }
    // The recorded operations in order, for reading a test's failure.
    std::string callList() const;

    Kind kind(const std::filesystem::path& item) override;
    std::optional<std::vector<std::string>> contents(const std::filesystem::path& folder) override;
    std::optional<std::int64_t> availableCapacity(const std::filesystem::path& volume) override;
    void copyFile(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void writeNewFile(const std::filesystem::path& file, std::string_view bytes) override;
    void makeFolder(const std::filesystem::path& folder, unsigned permissions) override;
    void moveItem(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void removeItem(const std::filesystem::path& item) override;
    void removeEmptyFolder(const std::filesystem::path& folder) override;
    bool contentsEqual(const std::filesystem::path& a, const std::filesystem::path& b) override;
    void syncVolume(const std::filesystem::path& item) override;

private:
    // The fault for this call, after recording it; crashes here when asked.
    std::optional<CardFault> begin(CardCall call);

    CardFileManager& inner_;
    std::vector<CardCall> calls_;
    std::map<std::size_t, CardFault> faults_;
    std::size_t crashAt_ = 0;
};

// A writer's run over a card, and the card it starts from.
using CardMake = std::function<void(const std::filesystem::path& card)>;
using CardWrite = std::function<void(CardFileManager& files, const std::filesystem::path& card)>;

struct CardFaultRun {
    std::size_t call = 0;  // from 1
    CardFault mode = CardFault::fail;
    CardCall struck;
    std::optional<std::string> error;  // what the write threw (a velk::Error); nothing when it succeeded
    CardSnapshot before;
    CardSnapshot after;
    std::string callList;  // every call of the run, for a failure's message
};

// The calls one undisturbed write makes on a fresh card (the live layer over
// a temporary folder).
std::vector<CardCall> recordCardCalls(const CardMake& make, const CardWrite& write);
// The write once for every recorded call and every fault mode, each on a
// fresh card.
std::vector<CardFaultRun> runEveryCardFault(const CardMake& make, const CardWrite& write);

// FAT's names on any file system: below `root`, a name finds an existing
// entry whatever its case and with trailing dots and blanks ignored, and a
// new entry loses its trailing dots and blanks, so aliasing can be tested on
// ext4 or tmpfs.
class FatNames final : public CardFileManager {
public:
    FatNames(CardFileManager& inner, std::filesystem::path root);

    // The path as FAT would reach it.
    std::filesystem::path resolved(const std::filesystem::path& path) const;

    Kind kind(const std::filesystem::path& item) override;
    std::optional<std::vector<std::string>> contents(const std::filesystem::path& folder) override;
    std::optional<std::int64_t> availableCapacity(const std::filesystem::path& volume) override;
    void copyFile(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void writeNewFile(const std::filesystem::path& file, std::string_view bytes) override;
    void makeFolder(const std::filesystem::path& folder, unsigned permissions) override;
    void moveItem(const std::filesystem::path& from, const std::filesystem::path& to) override;
    void removeItem(const std::filesystem::path& item) override;
    bool contentsEqual(const std::filesystem::path& a, const std::filesystem::path& b) override;
    void syncVolume(const std::filesystem::path& item) override;
    void removeEmptyFolder(const std::filesystem::path& folder) override;

private:
    CardFileManager& inner_;
    std::filesystem::path root_;
};

}  // namespace velk::test
