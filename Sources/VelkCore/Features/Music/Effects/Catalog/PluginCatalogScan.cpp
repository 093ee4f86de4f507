/*
 * Runs a catalogue scan in batches: the bundles still unread are collected, each batch is read by
 * one thread per bundle, and the results go into the new catalogue on the calling thread. The
 * threads share only the list of paths and a row of result slots, and they are joined before the
 * slots are looked at. Progress is reported before the save, after each batch.
 */
#include "VelkCore/Features/Music/Effects/Catalog/PluginCatalogScan.hpp"

#include <algorithm>
#include <exception>
#include <optional>
#include <thread>

#include "VelkCore/Support/Concurrency/CancelToken.hpp"

namespace velk {

PluginCatalogScan::PluginCatalogScan(std::int64_t maximumConcurrentReads, Read read)
    : maximumConcurrentReads(std::max<std::int64_t>(maximumConcurrentReads, 1)), read(std::move(read)) {}

PluginCatalog PluginCatalogScan::run(const std::vector<std::filesystem::path>& bundles, const PluginCatalog& catalog,
                                     const Progress& progress, const Save& save, const CancelToken* cancel) const {
    PluginCatalog result(bundles, &catalog);
    std::vector<std::filesystem::path> pending;
    // The paths are copied out, so that recording results later does not touch the list being
    // worked through.
    for (const PluginCatalog::Entry& entry : result.entries)
        if (entry.isUnread()) pending.push_back(entry.bundle);
    const auto total = static_cast<std::int64_t>(pending.size());
    if (total == 0) {
        if (progress) progress(0, 0);
        return result;
    }
    const std::size_t chunk = static_cast<std::size_t>(std::max<std::int64_t>(maximumConcurrentReads, 1));
    std::int64_t done = 0;
    // With 10 pending bundles and a chunk of 4 the batches are 0 to 4, 4 to 8 and 8 to 10.
    for (std::size_t start = 0; start < pending.size(); start += chunk) {
        if (cancel && cancel->isCancelled()) break;
        const std::size_t end = std::min(start + chunk, pending.size());
        // Each read is a host process that mostly waits: one thread each,
        // and the batch ends when all of them have.
        std::vector<std::optional<std::vector<VST3Plugin>>> lists(end - start);
        {
            // Each reader writes only its own slot, so no lock is needed. The threads join when
            // this scope closes, which must happen before the slots are read below.
            std::vector<std::jthread> readers;
            readers.reserve(end - start);
            for (std::size_t i = start; i < end; ++i) {
                readers.emplace_back([this, &pending, &lists, i, start] {
                    try {
                        lists[i - start] = read(pending[i]);
                    } catch (const std::exception&) {
                        // Any failure leaves the bundle for the next scan.
                    }
                });
            }
        }
        for (std::size_t i = start; i < end; ++i) {
            // An empty list still counts as read; only a slot left unset by a throw is marked
            // unread.
            if (lists[i - start]) {
                result.record(std::move(*lists[i - start]), pending[i]);
            } else {
                result.markUnread(pending[i]);
            }
        }
        done += static_cast<std::int64_t>(end - start);
        if (progress) progress(done, total);
        if (save) save(result);
    }
    return result;
}

}  // namespace velk
