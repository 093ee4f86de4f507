/*
 * Two commands that show the state of sentence search without opening a library. "sentence" gives,
 * for each text, the filters read from it, whether captions are worth writing and a report;
 * "writer" gives one object on whether captions can be written here and in which language. What is
 * absent is printed as null, so the keys stay the same for any input.
 */
#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "VelkCore/Features/Search/Sentences/QueryCaptions.hpp"

namespace {

// An open end becomes null: a span from 120 up gives min 120 and max null.
velkdev::Json bound(const std::optional<double>& v) { return v ? velkdev::Json(*v) : velkdev::Json(nullptr); }

velkdev::Json span(const velk::SentenceReading::Span& s) { return {{"min", bound(s.min)}, {"max", bound(s.max)}}; }

VELKDEV_COMMAND("sentence", "TEXT...", "how a search sentence is read: filters, captions worth asking, report",
                [](const velkdev::Args& args) {
                    return velkdev::forEachInput(args, [](const std::string& text) {
                        // Stays null when nothing could be read from the text; the other three
                        // keys are filled regardless.
                        velkdev::Json reading = nullptr;
                        if (const auto r = velk::SentenceReading::read(text)) {
                            reading = velkdev::Json{
                                {"kind", r->kind ? velkdev::Json(std::string(velk::toString(*r->kind))) : velkdev::Json(nullptr)},
                                {"tempo", r->tempo ? span(*r->tempo) : velkdev::Json(nullptr)},
                                {"length", r->length ? span(*r->length) : velkdev::Json(nullptr)},
                                {"tonic", r->tonic ? velkdev::Json(*r->tonic) : velkdev::Json(nullptr)}};
                        }
                        return velkdev::Json{{"sentence", text},
                                             {"reading", reading},
                                             {"worthCaptions", velk::QueryCaptions::worthWriting(text)},
                                             {"report", velk::SentenceReport{text}.text()}};
                    });
                });

VELKDEV_COMMAND("writer", "", "whether the sentence writer can be used, and the interface language",
                [](const velkdev::Args&) {
                    return velkdev::single([] {
                        const auto capability = velk::SentenceWriterAvailability::capability();
                        // Kept in a local because it is first tested and then dereferenced;
                        // without a reason, null is printed.
                        const auto reason = capability.reason();
                        return velkdev::Json{{"ready", capability.isReady()},
                                             {"reason", reason ? velkdev::Json(*reason) : velkdev::Json(nullptr)},
                                             {"language", velk::InterfaceLanguage::name()}};
                    });
                });

}  // namespace
