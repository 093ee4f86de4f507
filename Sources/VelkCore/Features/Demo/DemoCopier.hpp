#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "VelkCore/Support/Error.hpp"

namespace velk {

class FileSystemCalls;

// Copies the unpacked demo files into the folder the user chose, never
// replacing or changing anything there: a taken name is skipped, each copy
// is written under a hidden temporary name, checked by size and moved into
// place with an exclusive rename.
namespace DemoCopier {

struct Report {
    std::int64_t copied = 0;
    std::int64_t skipped = 0;
    bool finished = true;

    // The note about skipped files; none when none were skipped.
    std::optional<std::string> skippedSummary() const;
    bool operator==(const Report&) const = default;
};

class Failure : public Error {
public:
    enum class Case { cannotWrite, incomplete, demoMissing };

    static Failure cannotWrite(std::int64_t copied);
    static Failure incomplete(std::string name, std::int64_t copied);
    static Failure demoMissing();

    Case errorCase() const { return case_; }
    std::int64_t copied() const { return copied_; }
    const std::string& name() const { return name_; }
    bool operator==(const Failure& other) const {
        return case_ == other.case_ && copied_ == other.copied_ && name_ == other.name_;
    }

private:
    Failure(Case c, std::int64_t copied, std::string name, const std::string& sentence);
    Case case_;
    std::int64_t copied_ = 0;
    std::string name_;
};

// Blocks for the whole copy; `isCanceled` is asked before each file. Throws
// Failure. `calls` makes the exclusive rename (tests make it fail) and hears
// the step "demo-copy-written" once each temporary file is complete.
Report copy(const std::filesystem::path& from, const std::filesystem::path& to, const std::function<bool()>& isCanceled,
            FileSystemCalls& calls);
Report copy(const std::filesystem::path& from, const std::filesystem::path& to, const std::function<bool()>& isCanceled);

}  // namespace DemoCopier

}  // namespace velk
