#pragma once

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <vector>

namespace velk {

class CardFileManager;

// The journal that makes replacing items on a card safe: each new item is
// copied beside its destination under a hidden name and checked (prepare),
// the old items are moved into a hidden set-aside folder and the new ones
// moved in (commit), then the set-aside items are deleted (finish) or every
// move is undone (rollback). Only items this run made are ever removed;
// names left by an interrupted run are never reused. One value per send
// call, used by one writer; failures are DeviceSendError.
class DeviceOverwrite {
public:
    struct Replacement {
        std::filesystem::path destination;
        std::filesystem::path newItem;
        std::vector<std::filesystem::path> oldItems;
    };
    struct Move {
        std::filesystem::path from;
        std::filesystem::path to;
    };

    DeviceOverwrite(CardFileManager& files, std::string stamp);
    // The first 8 characters of a new UUID.
    static std::string newStamp();

    const std::string& stamp() const { return stamp_; }
    const std::vector<Replacement>& pending() const { return pending_; }
    const std::vector<Move>& moves() const { return moves_; }
    const std::vector<std::filesystem::path>& created() const { return created_; }

    // `file` names the new item (and the sentences); its bytes are read from
    // `readFrom` when given (a sample sent as the user's file is).
    void prepareFile(const std::filesystem::path& file, const std::filesystem::path& destinationFile,
                     std::vector<std::filesystem::path> oldItems, const std::filesystem::path& readFrom = {});
    void prepareChannelFolder(const std::filesystem::path& file, const std::filesystem::path& channelFolder,
                              std::vector<std::filesystem::path> oldItems,
                              const std::filesystem::path& readFrom = {});
    // Ends by flushing the card, so nothing set aside is deleted while the
    // new items may still be only in memory.
    void commit();
    // Every place an item could not be moved back from, in move order; each
    // stays with the folder holding it.
    std::vector<std::filesystem::path> rollback();
    void finish();

    // The writers' sentence for what rollback answered, with the first
    // place shown relative to the drive; nothing when all went back.
    static std::optional<std::string> strandedSentence(const std::vector<std::filesystem::path>& places,
                                                       const std::filesystem::path& volume);

private:
    void move(const std::filesystem::path& from, const std::filesystem::path& to);
    void verifyCopy(const std::filesystem::path& file, const std::filesystem::path& from,
                    const std::filesystem::path& copy);

    CardFileManager& files_;
    std::string stamp_;
    std::vector<Replacement> pending_;
    std::vector<Move> moves_;
    std::vector<std::filesystem::path> created_;
    std::set<std::filesystem::path> kept_;
};

}  // namespace velk
