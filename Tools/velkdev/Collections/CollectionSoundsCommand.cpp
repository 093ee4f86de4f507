// velkdev collection-sounds --library DATA_DIR: every sound of a library as a
// new collection's brief sees it (the window's road, CollectionWords::soundOf
// over the library snapshot), in the form `collection-name` and the language
// set's "sets" read.
#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "Library/SnapshotJson.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Library/Collections/CollectionWords.hpp"

namespace {

velkdev::Json soundJson(const velk::CollectionWords::Sound& sound) {
    velkdev::Json out{{"name", sound.name},
                      {"category", sound.category ? velkdev::Json(*sound.category) : velkdev::Json(nullptr)},
                      {"moods", sound.moods},
                      {"seconds", sound.seconds}};
    if (sound.loop) out["loop"] = *sound.loop;
    if (sound.bpm) out["bpm"] = *sound.bpm;
    return out;
}

VELKDEV_COMMAND("collection-sounds", "--library DATA_DIR",
                "every sound of a library as a new collection's brief sees it: name, category, moods, length, "
                "loop or one-shot, tempo",
                [](const velkdev::Args& args) {
                    return velkdev::single([&] {
                        const velkdev::Options options(args, {}, {"--library"});
                        const auto opened = velkdev::snapshot::open(options, false);
                        velkdev::Json sounds = velkdev::Json::array();
                        for (const std::int32_t row : opened.snapshot.order)
                            if (const auto* record = opened.snapshot.table.recordAt(row))
                                sounds.push_back(soundJson(velk::CollectionWords::soundOf(*record)));
                        return velkdev::Json{{"sounds", sounds}};
                    });
                });

}  // namespace
