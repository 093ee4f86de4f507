// Runs a language checkpoint over a fixed set of search sentences and chosen
// sounds, as the window asks them, and says what survived the answer rules
// and how long each answer took: the figures a model is chosen on.

#include <nlohmann/json.hpp>

#include <algorithm>
#include <chrono>
#include <functional>
#include <fstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Collections/CollectionSoundJson.hpp"
#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Library/Collections/CollectionWords.hpp"
#include "VelkCore/Features/Search/Sentences/Language/LocalLanguageModel.hpp"
#include "VelkCore/Features/Search/Sentences/QueryCaptions.hpp"

namespace {

using Clock = std::chrono::steady_clock;

long residentKiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line))
        if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
    return 0;
}

double since(Clock::time_point start, Clock::time_point end) {
    return std::chrono::duration<double>(end - start).count();
}

// The checkpoint as the window's writer answers with it (LocalLanguageModel::
// reply, the kept instructions' file read or written as the window's are),
// timing the answer: the model asks before it waits for its turn and once
// the decoder is made, then the decoder before its start and before every
// token after that, so the fourth call marks the first token and each later
// one the token before it.
class TimedWriter final : public velk::SentenceWriter {
public:
    explicit TimedWriter(velk::LocalLanguageModel& model) : model_(model) {}
    std::string reply(const velk::SentenceRequest& request) override { return reply(request, {}); }
    std::string reply(const velk::SentenceRequest& request, const std::function<bool()>& cancelled) override {
        calls.clear();
        const auto start = Clock::now();
        std::string answer = model_.reply(request, [&] {
            calls.push_back(since(start, Clock::now()));
            return cancelled && cancelled();
        });
        total = since(start, Clock::now());
        firstToken = calls.size() >= 4 ? calls[3] : total;
        return answer;
    }
    // The decoder's start, then when each token was there, from the start of
    // the request.
    std::vector<double> tokenTimes() const {
        std::vector<double> at;
        for (std::size_t i = 2; i < calls.size(); ++i) at.push_back(calls[i]);
        at.push_back(total);
        return at;
    }
    std::vector<double> calls;
    double firstToken = 0;
    double total = 0;

private:
    velk::LocalLanguageModel& model_;
};

struct Timed {
    std::string answer;
    int tokens = 0;
    double firstToken = 0;  // seconds to the first new token
    double total = 0;
    // When each token was there, to find the moment the first accepted line was.
    std::vector<double> at;
    // The answer's tokens as the tokenizer reads the text back.
    std::vector<std::int32_t> ids;
};

Timed generate(velk::LocalLanguageModel& model, const velk::SentenceRequest& request) {
    TimedWriter writer(model);
    Timed out;
    out.answer = writer.reply(request);
    out.total = writer.total;
    out.firstToken = writer.firstToken;
    out.at = writer.tokenTimes();
    out.ids = model.tokenizer().encode(out.answer);
    out.tokens = static_cast<int>(out.ids.size());
    return out;
}

// Seconds until the answer's first complete line gave something `accepts`
// keeps; the whole answer's time when only its unfinished last line does.
template <typename Accepts>
std::optional<double> firstAccepted(const velk::LocalLanguageModel& model, const Timed& timed, Accepts accepts) {
    for (std::size_t n = 1; n <= timed.ids.size(); ++n) {
        std::string text = model.tokenizer().decode(std::vector<std::int32_t>(timed.ids.begin(), timed.ids.begin() + n));
        const bool complete = n == timed.ids.size();
        const auto lineEnd = text.rfind('\n');
        if (!complete) {
            if (lineEnd == std::string::npos) continue;
            text.resize(lineEnd);
        }
        if (accepts(text)) return n < timed.at.size() ? timed.at[n] : timed.total;
    }
    return std::nullopt;
}

VELKDEV_COMMAND(
        "language-set", "CHECKPOINT SET.json [--only sentences|sets] [--limit N]",
        "a language checkpoint's captions and collection names for a fixed set, with their times",
        [](const velkdev::Args& args) {
            if (args.size() < 2) {
                velkdev::printLine({{"error", "A checkpoint folder and a set file are needed."}});
                return 1;
            }
            const velkdev::Options options(velkdev::Args(args.begin() + 2, args.end()), {}, {"--only", "--limit"});
            const std::string only = options.value("--only").value_or("");
            const auto limitText = options.value("--limit");
            const std::size_t limit = limitText ? static_cast<std::size_t>(options.integer(*limitText)) : SIZE_MAX;
            std::ifstream in(args[1]);
            if (!in) {
                velkdev::printLine({{"error", "Could not read " + args[1]}});
                return 1;
            }
            const nlohmann::json set = nlohmann::json::parse(in);

            const long before = residentKiB();
            const auto loadStart = Clock::now();
            const auto model = velk::LocalLanguageModel::open(args[0]);
            velkdev::printLine({{"load_s", since(loadStart, Clock::now())},
                                {"resident_growth_kib", residentKiB() - before},
                                {"kept_instructions_folder", model->keptInstructionsFolder().string()}});

            if (only.empty() || only == "sentences") {
                std::size_t done = 0;
                for (const auto& item : set.value("sentences", nlohmann::json::array())) {
                    if (done++ >= limit) break;
                    const velk::QueryCaptions query{item.get<std::string>(), velk::QueryCaptions::mostWanted};
                    const Timed timed = generate(*model, query.request());
                    const auto first = firstAccepted(*model, timed, [&](const std::string& text) {
                        return !query.captions(text).empty();
                    });
                    velkdev::printLine({{"sentence", query.sentence},
                                        {"answer", timed.answer},
                                        {"captions", query.captions(timed.answer)},
                                        {"tokens", timed.tokens},
                                        {"first_token_s", timed.firstToken},
                                        {"first_caption_s", first ? velkdev::Json(*first) : velkdev::Json(nullptr)},
                                        {"total_s", timed.total},
                                        {"resident_kib", residentKiB()}});
                }
            }
            if (only.empty() || only == "sets") {
                std::size_t done = 0;
                for (const auto& item : set.value("sets", nlohmann::json::array())) {
                    if (done++ >= limit) break;
                    std::vector<velk::CollectionWords::Sound> sounds;
                    for (const auto& s : item["sounds"]) sounds.push_back(velkdev::collectionSoundFrom(s));
                    const auto brief = velk::CollectionWords::brief(static_cast<int>(sounds.size()), sounds);
                    if (!brief) {
                        velkdev::printLine({{"set", item.value("title", "")}, {"error", "no brief"}});
                        continue;
                    }
                    // The window's road: the same request, writer call and reading.
                    TimedWriter writer(*model);
                    const auto suggestion = velk::CollectionWords::suggest(writer, *brief, "English", {});
                    const auto& name = suggestion.name;
                    velkdev::printLine({{"set", item.value("title", "")},
                                        {"answer", suggestion.answer},
                                        {"name", name ? velkdev::Json(*name) : velkdev::Json(nullptr)},
                                        {"no_name_said", velk::CollectionWords::saysNoName(suggestion.answer)},
                                        {"names_kind", name && velk::CollectionWords::namesKind(*name, *brief)},
                                        {"tokens", model->tokenizer().encode(suggestion.answer).size()},
                                        {"first_token_s", writer.firstToken},
                                        {"total_s", writer.total}});
                }
            }
            return 0;
        });

}  // namespace
