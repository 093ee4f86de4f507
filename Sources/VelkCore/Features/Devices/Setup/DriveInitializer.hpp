#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Devices/Profiles/DeviceProfile.hpp"
#include "VelkCore/Features/Devices/Setup/DriveFileCalls.hpp"

namespace velk {

class CardLister;

// Prepares a blank or foreign card so that one device and the application
// both recognise it: it makes the folders the device looks for, or writes its
// small set-up file. It never formats, erases, renames or changes anything
// that was on the card.
class DriveInitializer {
public:
    // What set-up would do, worked out without writing.
    struct Plan {
        std::vector<std::string> create;       // missing folders, relative to the volume, in set-up order
        std::vector<std::string> createFiles;  // at most the set-up file's name
        std::vector<std::string> existing;     // set-up folders already there as folders
        bool isAlreadySetUp = false;
        bool remembersOnly = false;  // nothing is written; the drive is only remembered as the device
        std::optional<std::string> problem;

        bool canRun() const { return !problem && (!create.empty() || !createFiles.empty() || remembersOnly); }
        const std::vector<std::string>& foldersToCreate() const { return create; }
        const std::vector<std::string>& filesToCreate() const { return createFiles; }
        const std::optional<std::string>& problemMessage() const { return problem; }
        bool operator==(const Plan&) const = default;
    };

    explicit DriveInitializer(DeviceProfile profile) : device(std::move(profile)) {}

    DeviceProfile device;

    // `fileSystem` is the drive's format description; empty skips that test.
    Plan plan(const std::filesystem::path& volume, std::string_view fileSystem, CardLister& lister,
              DriveFileCalls& calls = DriveFileCalls::live()) const;
    // Carries the plan out and checks the drive is recognised afterwards; the
    // paths made, relative to the volume, in the order they were made. Throws
    // DeviceSendError; whatever it made is removed again first, except a
    // folder something was put into meanwhile (the sentence names it).
    std::vector<std::string> initialize(const std::filesystem::path& volume, std::string_view fileSystem,
                                        CardLister& lister, DriveFileCalls& calls = DriveFileCalls::live()) const;
};

}  // namespace velk
