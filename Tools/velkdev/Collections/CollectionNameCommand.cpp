/*
 * Takes the naming of a collection through its stages and returns each as JSON: the sounds file
 * becomes a brief, the brief becomes a request, and an answer given as an option is read for a
 * name. A stage that yields nothing leaves its fields null.
 */
#include <nlohmann/json.hpp>

#include <fstream>
#include <stdexcept>

#include "CollectionSoundJson.hpp"
#include "Command.hpp"
#include "Options.hpp"

namespace {

// SOUNDS.json: a list of sounds, each as collectionSoundFrom reads it.
std::vector<velk::CollectionWords::Sound> soundsIn(const std::string& file) {
    std::ifstream in(file);
    // A file that cannot be opened is reported by name here; malformed JSON throws from parse.
    if (!in) throw std::runtime_error("Could not read " + file);
    const nlohmann::json list = nlohmann::json::parse(in);
    if (!list.is_array()) throw std::runtime_error(file + " must hold a list of sounds.");
    std::vector<velk::CollectionWords::Sound> sounds;
    for (const auto& item : list) sounds.push_back(velkdev::collectionSoundFrom(item));
    return sounds;
}

VELKDEV_COMMAND("collection-name", "SOUNDS.json --count N [--language L] [--answer TEXT]",
                "the brief and request a collection name is asked with, and the name read from an answer",
                [](const velkdev::Args& args) {
                    return velkdev::single([&] {
                        // Checked before the options are built, because they start at the second
                        // argument and begin() + 1 needs a first one.
                        if (args.empty()) throw std::runtime_error("A sounds file is needed.");
                        const velkdev::Options options(velkdev::Args(args.begin() + 1, args.end()), {},
                                                       {"--count", "--language", "--answer"});
                        const auto count = static_cast<int>(options.integer(options.required("--count")));
                        const auto brief = velk::CollectionWords::brief(count, soundsIn(args.front()));
                        // All four keys are set to null first, so the output has the same shape
                        // whether or not there is a brief.
                        velkdev::Json out{{"brief", nullptr}, {"instructions", nullptr}, {"prompt", nullptr},
                                          {"name", nullptr}};
                        if (brief) {
                            out["brief"] = velkdev::Json{{"count", brief->count},
                                                         {"names", brief->names},
                                                         {"categories", brief->categories},
                                                         {"moods", brief->moods},
                                                         {"measured", brief->measured}};
                            // The request is built from the brief, so without one the instructions
                            // and prompt stay null.
                            const auto request =
                                velk::CollectionWords::request(*brief, options.value("--language").value_or("English"));
                            out["instructions"] = request.instructions;
                            out["prompt"] = request.prompt;
                        }
                        // An answer is read even without a brief, through the overload that takes
                        // the text alone. If no name comes out of it, "name" stays null.
                        if (const auto answer = options.value("--answer"))
                            if (const auto name = brief ? velk::CollectionWords::name(*answer, *brief)
                                                        : velk::CollectionWords::name(*answer))
                                out["name"] = *name;
                        return out;
                    });
                });

}  // namespace
