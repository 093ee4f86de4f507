#pragma once

#include <filesystem>
#include <memory>
#include <string>

#include "VelkStudio/Coordination/Core/ModelHost.hpp"

namespace velk {

class AppModel;
class HTTPTransport;
class IndexingState;
struct AppModelOptions;

// What the sharing of hand-made labels needs of the application model.
class LabelSharingHost : public ModelHost {
public:
    virtual const IndexingState& indexing() const = 0;
    // The welcome sheet or a crash-report offer is open.
    virtual bool welcomeIsOpen() const = 0;
    virtual bool crashReportIsOffered() const = 0;
    // "development" when the build names no version.
    virtual std::string applicationVersion() const = 0;
    // The ledger of shared samples, beside the library.
    virtual std::filesystem::path ledgerFile() const = 0;
};

// The application model's side (LabelSharingLink.cpp).
std::unique_ptr<LabelSharingHost> makeLabelSharingHost(AppModel& model);

}  // namespace velk
