/*
 * Adapts LibraryStore to the narrow interface that FolderRelocation::identify asks, sending the
 * root list to its root area and both sample queries to its relocation area.
 */
#pragma once

#include "VelkCore/Features/Library/Relocation/FolderRelocation.hpp"
#include "VelkCore/Features/Library/Relocation/RelocationRecords.hpp"
#include "VelkCore/Model/Records/IndexRecords.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRelocation.hpp"
#include "VelkCore/Storage/Store/Areas/Roots/LibraryRoots.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"

namespace velk {

// The library as the store that identifying a picked folder asks.
class LibraryRelocationStore final : public FolderRelocationStore {
public:
    // Keeps only a reference, so the LibraryStore must outlive this object. Nothing is cached:
    // each question goes to the store again, and its errors pass through unchanged.
    explicit LibraryRelocationStore(LibraryStore& store) : store_(store) {}

    std::vector<RootRecord> roots() override { return store_.rootFolders().roots(); }
    std::int64_t folderSampleCount(std::int64_t rootID, const std::string& prefix) override {
        return store_.relocation().folderSampleCount(rootID, prefix);
    }
    std::vector<StoredFingerprintMatch> samplesByFingerprints(const std::vector<std::string>& fingerprints) override {
        return store_.relocation().samplesByFingerprints(fingerprints);
    }

private:
    LibraryStore& store_;
};

}  // namespace velk
