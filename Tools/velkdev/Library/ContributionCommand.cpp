// velkdev contribution --library DATA_DIR [--after ID] [--limit N] [--ledger FILE] [--upload URL]:
// how many samples could share their labels, and one page of candidates with
// their hashes and whether the ledger has them already. --upload posts that
// page's batch to URL (nothing is sent otherwise; the ledger is never written).
#include <nlohmann/json.hpp>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/App/Contribution/ContributionLedger.hpp"
#include "VelkCore/Features/App/Contribution/ContributionUploader.hpp"
#include "VelkCore/Features/App/Contribution/ModelContribution.hpp"
#include "VelkCore/Features/App/Diagnostics/SystemDescription.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Network/HTTPTransport.hpp"

namespace {

using velkdev::Json;

// Everything is read before anything may be sent: the counts and the page come from the store, the
// ledger adds a yes or no to each candidate, and the upload reuses the same page.
Json contribution(const velkdev::Args& args) {
    const velkdev::Options options(args, {}, {"--library", "--after", "--limit", "--ledger", "--upload"});
    velk::LibraryStore store(options.libraryFile());
    // --after and --limit choose the page. Without them it starts from 0 and holds up to batchSize
    // candidates.
    const std::int64_t after = options.value("--after") ? options.integer(*options.value("--after")) : 0;
    const std::int64_t limit =
        options.value("--limit") ? options.integer(*options.value("--limit")) : velk::ModelContribution::batchSize;
    // Without --ledger a new ledger with nothing recorded takes its place. Either one is const and
    // is only asked questions below.
    const velk::ContributionLedger ledger =
        options.value("--ledger") ? velk::ContributionLedgerStore{*options.value("--ledger")}.load()
                                  : velk::ContributionLedger();

    // Counted over the whole library; --after and --limit do not change it. It can thus be far
    // larger than the number of candidates listed.
    const std::int64_t eligible = velk::ModelContribution::eligibleCount(store);
    const std::int64_t dimension = velk::ModelContribution::embeddingDimension(store);
    const auto page = velk::ModelContribution::candidates(store, after, limit);
    Json candidates = Json::array();
    for (const auto& candidate : page) {
        const auto& row = candidate.row;
        // Values that are not set are written as null, so each candidate has the same six keys.
        // needsShare is asked with the id and the content hash together, not with the id alone.
        candidates.push_back(
            Json{{"sampleID", candidate.sampleID},
                 {"hash", candidate.contentHash},
                 {"category", row.categoryManual ? Json(*row.categoryManual) : Json(nullptr)},
                 {"source", row.categorySource ? Json(velk::toString(*row.categorySource)) : Json(nullptr)},
                 {"moods", row.moodsManual ? Json(*row.moodsManual) : Json(nullptr)},
                 {"needsShare", ledger.needsShare(candidate.sampleID, candidate.contentHash)}});
    }
    // candidates is moved from here and must not be read afterwards. The upload below takes its
    // rows from page instead.
    Json out{{"eligible", eligible}, {"dimension", dimension}, {"candidates", std::move(candidates)}};
    if (const auto address = options.value("--upload")) {
        // The values are matched by position, and several neighbors are texts, so two swapped ones
        // would still compile. The order has to follow the batch's own fields. A build that has no
        // app version is sent as "development".
        velk::ContributionBatch batch{velk::ModelContribution::schema,
                                      velk::SystemDescription::current().appVersion.value_or("development"),
                                      velk::ClapEmbedder::versionTag(),
                                      std::string(velk::SoundCategories::version),
                                      std::string(velk::SoundMoods::version),
                                      dimension,
                                      {}};
        // The whole page goes in, including candidates whose needsShare is false: the ledger
        // informs the report but does not filter the upload.
        for (const auto& candidate : page) batch.rows.push_back(candidate.row);
        const auto result = velk::ContributionUploader::upload(batch, *address, velk::HTTPTransport::live());
        // The "upload" key exists only after an upload, so its absence means none was asked for.
        // The ledger is not updated with the result.
        out["upload"] =
            Json{{"accepted", result.accepted}, {"duplicates", result.duplicates}, {"total", result.total()}};
    }
    return out;
}

VELKDEV_COMMAND("contribution", "--library DATA_DIR [--after ID] [--limit N] [--ledger FILE] [--upload URL]",
                "samples whose labels may be shared, one page of candidates, and optionally its upload",
                [](const velkdev::Args& args) { return velkdev::single([&] { return contribution(args); }); });

}  // namespace
