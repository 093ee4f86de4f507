// `velkdev card-edit`: one card edit straight on a folder, as the device
// views make it: sets, banks, one slot's sample or one Pool entry, with
// what went to the card's Trash.

#include <cstdint>
#include <filesystem>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Command.hpp"
#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Features/Devices/Sending/CardEdits/DeviceManager.hpp"
#include "VelkCore/Features/Devices/Sending/LiveCardFileManager.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace {

namespace fs = std::filesystem;

// The arguments split into named values and bare words. The first word is the edit itself, so its
// own arguments start at index 1: in "rename-bank 2 Snares" word(2) is "Snares".
struct CardEditArgs {
    std::map<std::string, std::string> values;
    std::vector<std::string> words;

    // Keys are stored with their dashes, so the name is asked for as "--set". An empty string that
    // was given is still a value.
    std::optional<std::string> value(const std::string& name) const {
        const auto found = values.find(name);
        return found == values.end() ? std::nullopt : std::optional<std::string>(found->second);
    }
    // The message uses the first word, so there must be one; cardEditRun makes sure of that before
    // any edit asks for its arguments.
    std::string word(std::size_t index) const {
        if (index >= words.size()) throw std::runtime_error("card-edit " + words.front() + " needs more arguments.");
        return words[index];
    }
    std::int64_t number(std::size_t index) const { return cardEditInteger(word(index)); }
    // Static, so that it also serves the value of --number, which is not among the words.
    static std::int64_t cardEditInteger(const std::string& text) {
        if (const auto parsed = velk::NumberText::parseInt(text)) return *parsed;
        throw std::runtime_error("Not a whole number: " + text);
    }
};

CardEditArgs cardEditParse(const velkdev::Args& args) {
    // Each of these takes exactly one value; anything else that starts with two dashes is refused.
    static const std::set<std::string> named = {"--profile", "--volume", "--set", "--number", "--name", "--to"};
    CardEditArgs parsed;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (named.contains(args[i])) {
            if (i + 1 >= args.size()) throw std::runtime_error(args[i] + " needs a value.");
            // The next argument is taken as it stands, even if it starts with dashes: "--name --x"
            // gives the name "--x". A repeated option keeps its last value.
            parsed.values[args[i]] = args[i + 1];
            ++i;
        } else if (args[i].starts_with("--")) {
            throw std::runtime_error("Unknown argument: " + args[i]);
        } else {
            parsed.words.push_back(args[i]);
        }
    }
    return parsed;
}

// Returns a reference into the built-in list, with no copy made; the caller takes the layout from
// it at once.
const velk::DeviceProfile& cardEditProfile(const std::string& id) {
    for (const velk::DeviceProfile& profile : velk::DeviceProfile::builtIn())
        if (profile.id == id) return profile;
    throw std::runtime_error("No device profile is called " + id + ".");
}

// "Kicks/Hard/kick.wav" → its names; empty pieces stay, so that the edit
// refuses them as the views' paths would be refused.
std::vector<std::string> cardEditPoolPath(const std::string& text) {
    // Each round cuts one piece up to the next slash, and the last piece runs to the end. "a//b"
    // gives "a", "" and "b", and "a/" gives "a" and "".
    std::vector<std::string> names;
    std::size_t start = 0;
    while (true) {
        const std::size_t slash = text.find('/', start);
        names.push_back(text.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    // The loop makes one empty name out of an empty text; clearing it gives a path with no names
    // instead.
    if (text.empty()) names.clear();
    return names;
}

int cardEditRun(const velkdev::Args& args) {
    // Parsing and checks run inside single as well, so a wrong argument is reported in the same
    // way as a failed edit.
    return velkdev::single([&] {
        const CardEditArgs parsed = cardEditParse(args);
        const auto profileID = parsed.value("--profile");
        const auto volumeText = parsed.value("--volume");
        if (!profileID || !volumeText || parsed.words.empty())
            throw std::runtime_error("Give --profile ID --volume DIR and an edit.");
        const velk::DeviceManager manager(cardEditProfile(*profileID).layout());
        // Made absolute and normalised once, so that the edit and the Trash start from the same
        // path.
        const fs::path volume = fs::absolute(*volumeText).lexically_normal();
        velk::CardFileManager& files = velk::LiveCardFileManager::shared();
        velkdev::Json trashed = velkdev::Json::array();
        const velk::DeviceManager::Trash inner = velk::DeviceManager::moveToTrash(volume, files);
        // Wraps the real move to note each item for the output. The note is made after the move
        // has returned, so an item whose move throws is not listed. Everything is captured by
        // reference, which holds because the edits run before this function ends.
        const velk::DeviceManager::Trash trash = [&](const fs::path& item) {
            velk::TrashedItem moved = inner(item);
            trashed.push_back(velkdev::Json{{"name", moved.name}, {"info", moved.info.string()}});
            return moved;
        };
        // Without --set this stays empty and is passed on like that; the bank, sample and Pool
        // edits all share it.
        const std::optional<std::string> set = parsed.value("--set");
        const std::string& edit = parsed.words.front();
        // Stays null for edits that return nothing; only new-bank, duplicate-bank and move-bank
        // fill it.
        velkdev::Json result = nullptr;
        if (edit == "new-set") {
            manager.createSet(parsed.word(1), volume, files);
        } else if (edit == "rename-set") {
            manager.renameSet(parsed.word(1), parsed.word(2), volume, files);
        } else if (edit == "trash-set") {
            // Only the four trash edits are given the wrapper, so for all others the trashed list
            // stays empty.
            manager.trashSet(parsed.word(1), volume, trash, files);
        } else if (edit == "new-bank") {
            const auto number = parsed.value("--number");
            // Without --number the choice of the number is left to the manager, and a missing
            // --name becomes an empty one. A number that cannot be read throws before the card is
            // touched.
            result = manager.createBank(set, number ? std::optional(CardEditArgs::cardEditInteger(*number)) : std::nullopt,
                                        parsed.value("--name").value_or(""), volume, files);
        } else if (edit == "rename-bank") {
            manager.renameBank(set, parsed.number(1), parsed.word(2), volume, files);
        } else if (edit == "duplicate-bank") {
            result = manager.duplicateBank(set, parsed.number(1), volume, files);
        } else if (edit == "move-bank") {
            // --set names where the bank is now and --to where it goes; without --to the target is
            // passed as unset.
            result = manager.moveBank(set, parsed.number(1), parsed.value("--to"), volume, files);
        } else if (edit == "trash-bank") {
            manager.trashBank(set, parsed.number(1), volume, trash, files);
        } else if (edit == "trash-sample") {
            // Bank first, then slot: "trash-sample 3 2" means slot 2 of bank 3.
            manager.trashSample(set, parsed.number(1), parsed.number(2), volume, trash, files);
        } else if (edit == "trash-pool") {
            manager.trashPoolEntry(cardEditPoolPath(parsed.word(1)), set, volume, trash, files);
        } else {
            // Reached before any edit has run, so a mistyped name changes nothing on the card.
            throw std::runtime_error("Unknown card edit: " + edit);
        }
        return velkdev::Json{{"result", result}, {"trashed", trashed}};
    });
}

VELKDEV_COMMAND("card-edit",
                "--profile ID --volume DIR new-set NAME | rename-set OLD NEW | trash-set NAME | new-bank [--set S] "
                "[--number N] [--name NAME] | rename-bank [--set S] N NAME | duplicate-bank [--set S] N | move-bank "
                "[--set S] N [--to S] | trash-bank [--set S] N | trash-sample [--set S] N SLOT | trash-pool PATH "
                "[--set S]",
                "one edit of a sampler's card: sets, banks, a slot's sample or a Pool entry, and what went to the "
                "Trash",
                cardEditRun);

}  // namespace
