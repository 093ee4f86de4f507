/*
 * Walks the eligible samples in pages, drops those whose current hash the ledger already holds,
 * and uploads the rest of each page as one batch. After each upload the ledger is updated in
 * memory and then saved, so a later failure loses no record of earlier batches unless saving
 * failed. The running total is a reference into the outcome, which lets run report what was shared
 * even when sharePages throws.
 */
#include "VelkCore/Features/App/Contribution/ContributionShare.hpp"

#include <exception>
#include <utility>
#include <vector>

#include "VelkCore/Features/App/Contribution/ContributionLedger.hpp"
#include "VelkCore/Features/App/Contribution/ContributionUploader.hpp"
#include "VelkCore/Features/App/Contribution/ModelContribution.hpp"
#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Library/Export/TrainingExport.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"
#include "VelkCore/Model/Vocabulary/SoundMoods.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {

namespace {

// Sends the pages; a failure is thrown to the caller with what was shared so far.
std::int64_t sharePages(LibraryStore& store, const ContributionLedgerStore& ledgerStore, ContributionLedger& ledger,
                        const std::string& appVersion, const std::string& endpoint, HTTPTransport& transport,
                        const CancelToken* cancel, std::int64_t& shared) {
    // Compared with a second count after the last page.
    const std::int64_t before = ModelContribution::eligibleCount(store);
    const std::int64_t width = ModelContribution::embeddingDimension(store);
    std::int64_t afterID = 0;
    for (;;) {
        checkCancelled(cancel);
        const auto page = ModelContribution::candidates(store, afterID, ModelContribution::batchSize);
        if (page.empty()) break;
        // The cursor moves on before filtering, so a page whose samples are all recorded is passed
        // over instead of read again.
        afterID = page.back().sampleID;
        // Pointers into page, valid only within this round of the loop.
        std::vector<const ContributionCandidate*> selected;
        for (const auto& candidate : page)
            if (ledger.needsShare(candidate.sampleID, candidate.contentHash)) selected.push_back(&candidate);
        if (selected.empty()) continue;

        ContributionBatch batch;
        batch.schema = ModelContribution::schema;
        batch.appVersion = appVersion;
        batch.modelVersion = ClapEmbedder::versionTag();
        batch.categoryVersion = std::string(SoundCategories::version);
        batch.moodVersion = std::string(SoundMoods::version);
        batch.embeddingDimension = width;
        batch.rows.reserve(selected.size());
        for (const auto* candidate : selected) batch.rows.push_back(candidate->row);
        checkCancelled(cancel);
        // Recording waits for upload to return: if it throws, this batch stays unrecorded and is
        // selected again by the next share.
        shared += ContributionUploader::upload(batch, endpoint, transport).total();
        for (const auto* candidate : selected) ledger.record(candidate->sampleID, candidate->contentHash);
        try {
            ledgerStore.save(ledger);
        } catch (const std::exception& error) {
            // The ledger in memory keeps them; a later save in this share may still write them.
            Log::goingPast(Log::contributions(), "The shared-labels ledger could not be saved", error);
        }
    }
    // Reached only after every batch was sent, so the outcome can hold both a shared count and a
    // failure.
    if (ModelContribution::eligibleCount(store) != before) throw TrainingExportError::changedDuringExport();
    return shared;
}

}  // namespace

ContributionShare::Outcome ContributionShare::run(LibraryStore& store, const ContributionLedgerStore& ledgerStore,
                                                  const std::string& appVersion, const std::string& endpoint,
                                                  HTTPTransport& transport, const CancelToken* cancel) {
    Outcome outcome;
    ContributionLedger ledger = ledgerStore.load();
    try {
        sharePages(store, ledgerStore, ledger, appVersion, endpoint, transport, cancel, outcome.shared);
    } catch (const CancellationError&) {
        // Caught ahead of the general handler so that cancelling reaches the caller instead of
        // becoming a failure sentence. Batches already saved in the ledger stay there.
        throw;
    } catch (const std::exception& error) {
        Log::contributions().error("Sharing labels ended early: " + technicalDescription(error));
        outcome.failure = error.what();
    }
    return outcome;
}

}  // namespace velk
