/*
 * Remembers which content hash was last recorded for each sample, and loads and saves that memory
 * as one JSON file. The ledger is a plain in-memory map keyed by the decimal id; changes reach the
 * disk only when a caller passes the ledger to the store's save. Loading is all or nothing:
 * anything unexpected in the file gives an empty ledger, for which needsShare is true for every
 * sample.
 */
#include "VelkCore/Features/App/Contribution/ContributionLedger.hpp"

#include <nlohmann/json.hpp>

#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/Files/LibraryLocation.hpp"
#include "VelkCore/Support/Text/JsonWhole.hpp"

namespace velk {

std::optional<std::string> ContributionLedger::hash(std::int64_t sampleID) const {
    const auto found = samples.find(std::to_string(sampleID));
    if (found == samples.end()) return std::nullopt;
    return found->second;
}

bool ContributionLedger::needsShare(std::int64_t sampleID, std::string_view contentHash) const {
    const auto found = samples.find(std::to_string(sampleID));
    return found == samples.end() || found->second != contentHash;
}

void ContributionLedger::record(std::int64_t sampleID, std::string contentHash) {
    samples[std::to_string(sampleID)] = std::move(contentHash);
}

void ContributionLedger::forget(std::int64_t sampleID) { samples.erase(std::to_string(sampleID)); }

std::filesystem::path ContributionLedgerStore::defaultURL() {
    return LibraryLocation::dataFolder() / ContributionLedger::fileName;
}

ContributionLedger ContributionLedgerStore::load() const {
    const auto bytes = FileBytes::read(url);
    if (!bytes) return {};
    // Parsing with exceptions off turns broken text into a discarded value, which fails the object
    // test below.
    const auto object = nlohmann::json::parse(*bytes, nullptr, false);
    if (!object.is_object()) return {};
    const auto version = object.find("version");
    const auto samples = object.find("samples");
    if (version == object.end() || samples == object.end() || !samples->is_object()) return {};
    // A version that is no whole number gives an empty optional, which compares unequal as well.
    if (strictJsonWhole(*version) != ContributionLedger::currentVersion) return {};
    ContributionLedger ledger;
    for (const auto& [key, hash] : samples->items()) {
        // One hash that is not a string drops the entries already copied too.
        if (!hash.is_string()) return {};
        ledger.samples.emplace(key, hash.get<std::string>());
    }
    return ledger;
}

void ContributionLedgerStore::save(const ContributionLedger& ledger) const {
    // The ordered type keeps "version" ahead of "samples".
    const nlohmann::ordered_json object{{"version", ledger.version}, {"samples", ledger.samples}};
    // Our own hashes are hexadecimal; anything else never matches a hash again
    // whatever it is replaced with.
    FileBytes::writeAtomicallyOwnerOnly(url, object.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace velk
