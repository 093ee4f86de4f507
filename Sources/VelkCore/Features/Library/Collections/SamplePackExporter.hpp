#pragma once

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "VelkCore/Features/Library/Collections/SamplePackPlan.hpp"
#include "VelkCore/Features/Library/Collections/SamplePackReport.hpp"
#include "VelkCore/Support/Error.hpp"
#include "VelkCore/Support/Files/AtomicFileReplace.hpp"

namespace velk {

// Why a whole pack was not made; `what()` is the user's sentence.
class SamplePackError : public Error {
public:
    enum class Case { destinationUnwritable, readmeFailed, partialLeftBehind, noAudio };

    // "The pack could not be written: <detail>. Nothing in your library was changed."
    static SamplePackError destinationUnwritable(const std::string& detail);
    // "The pack could not be written: its readme could not be saved: <detail>. ..."
    static SamplePackError readmeFailed(const std::string& detail);
    // "The pack could not be written, and the hidden folder “<folder>” could not be removed. ..."
    static SamplePackError partialLeftBehind(const std::string& folderName);
    static SamplePackError noAudio();

    Case which() const noexcept { return which_; }
    // The detail or folder name it carries; empty for noAudio.
    const std::string& detail() const noexcept { return detail_; }

    bool operator==(const SamplePackError& other) const {
        return which_ == other.which_ && detail_ == other.detail_;
    }

private:
    SamplePackError(Case which, std::string detail, const std::string& sentence)
        : Error(sentence), which_(which), detail_(std::move(detail)) {}
    Case which_;
    std::string detail_;
};

// Writes a planned pack: everything goes into a hidden staging folder in the
// destination, which becomes the pack in one rename that never replaces
// anything, so a pack exists complete or not at all and nothing outside the
// staging folder is ever changed.
namespace SamplePackExporter {

using Progress = std::function<void(const SamplePackProgress&)>;
using IsCancelled = std::function<bool()>;

// The hooks `exportPack` offers `FileSystemCalls::step` (besides those of the
// copies and conversions), so tests can make each step fail.
namespace Steps {
inline constexpr std::string_view stagingFolder = "pack staging folder";
inline constexpr std::string_view formatFolder = "pack format folder";
inline constexpr std::string_view convert = "pack convert";
inline constexpr std::string_view cover = "pack cover";
inline constexpr std::string_view readme = "pack readme";
inline constexpr std::string_view readmeReadBack = "pack readme read back";
inline constexpr std::string_view removeStaging = "pack remove staging folder";
}  // namespace Steps

// Runs on the caller's thread and blocks; both closures are called on it.
// Throws SamplePackError, CancellationError when `isCancelled` answers true
// (before every item and format, after the last item and after the readme),
// or a cover's file error unchanged. Progress comes before every item, then
// (total, total, "") at the end; coalescing it is the caller's.
SamplePackReport exportPack(const SamplePackPlan& plan, const std::filesystem::path& destination,
                            const Progress& progress, const IsCancelled& isCancelled,
                            FileSystemCalls& calls = FileSystemCalls::live());

}  // namespace SamplePackExporter

}  // namespace velk
