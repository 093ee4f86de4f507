#pragma once

#include <map>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "VelkCore/Features/Audio/ML/Hub/ModelInstallError.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelManifest.hpp"
#include "VelkCore/Support/State/DownloadProgress.hpp"

namespace velk {

// Whether the model list is loaded, loading or failed, and which list to
// show meanwhile: a failed or cancelled reload never takes a list away.
struct ManifestState {
    struct Loading {
        std::optional<ModelManifest> previous;
        bool operator==(const Loading&) const = default;
    };
    struct Loaded {
        ModelManifest manifest;
        bool operator==(const Loaded&) const = default;
    };
    struct Failed {
        std::string text;
        std::optional<ModelManifest> previous;
        bool operator==(const Failed&) const = default;
    };
    struct NotLoaded {
        bool operator==(const NotLoaded&) const = default;
    };

    using Value = std::variant<Loading, Loaded, Failed, NotLoaded>;
    Value value = NotLoaded{};

    // Whether the caller is to start a load.
    bool beginLoad(bool force);
    // Whether the result was taken (a load was running).
    bool finishLoad(ModelManifest manifest);
    bool failLoad(std::string text);
    void cancelLoad();
    // A list fetched by an install.
    void adopt(ModelManifest manifest);

    std::optional<ModelManifest> manifest() const;
    std::optional<std::string> error() const;
    bool isLoading() const { return std::holds_alternative<Loading>(value); }

    bool operator==(const ManifestState&) const = default;
};

// Per pack, whether its download works (with its latest progress) or failed
// (with its message), and the batch each working pack belongs to.
class ModelDownloads {
public:
    struct Working {
        DownloadProgress<ModelInstallPhase> progress;
        bool operator==(const Working&) const = default;
    };
    struct Failed {
        std::string text;
        bool operator==(const Failed&) const = default;
    };
    using Item = std::variant<Working, Failed>;

    struct Batch {
        int id = 0;
        std::vector<std::string> packs;
        const std::vector<std::string>& packIDs() const { return packs; }
        bool operator==(const Batch&) const = default;
    };

    const std::map<std::string, Item>& items() const { return items_; }

    // Opens a batch of the ids not already working in one; nothing when none is left.
    std::optional<Batch> begin(const std::vector<std::string>& ids);
    void setProgress(const DownloadProgress<ModelInstallPhase>& progress, const std::string& id);
    void fail(const std::string& id, std::string text);
    void remove(const std::string& id);
    // Drops the batch's packs that are still working; failed ones stay.
    void end(int batch);
    bool allArrived(const std::vector<std::string>& ids) const;
    std::optional<int> batchOf(const std::string& id) const;
    std::vector<int> workingBatches() const;
    bool isWorking() const;

    bool operator==(const ModelDownloads&) const = default;

private:
    bool isWorkingItem(const std::string& id) const;

    std::map<std::string, Item> items_;
    std::map<std::string, int> batchOf_;
    int nextBatch_ = 0;
};

}  // namespace velk
