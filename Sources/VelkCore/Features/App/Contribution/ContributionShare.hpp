#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace velk {

class CancelToken;
class HTTPTransport;
class LibraryStore;
struct ContributionLedgerStore;

// One share of labels from the open library, page by page: every batch the
// service takes is recorded in the ledger before the next is sent, so a
// share that ends early sends those samples never again.
namespace ContributionShare {

struct Outcome {
    // Samples the service took (accepted and duplicates of every batch).
    std::int64_t shared = 0;
    // The user's sentence when the share failed; batches sent before stay recorded.
    std::optional<std::string> failure;

    bool operator==(const Outcome&) const = default;
};

// Loads the ledger, counts the eligible samples, sends each page's samples
// the ledger does not hold yet to `endpoint` and counts again: a count that
// moved means the library changed meanwhile. A ledger that cannot be saved
// is passed over. `cancel` is read between pages and between batches and
// throws CancellationError. Blocking: never on the main queue.
Outcome run(LibraryStore& store, const ContributionLedgerStore& ledgerStore, const std::string& appVersion,
            const std::string& endpoint, HTTPTransport& transport, const CancelToken* cancel);

}  // namespace ContributionShare

}  // namespace velk
