#pragma once

#include <cstdint>
#include <filesystem>
#include <string>

#include "VelkCore/Model/Records/SampleRecord.hpp"

namespace velk {

// Where a sample's file is and what the last scan saw of it.
struct SampleFile {
    std::int64_t id;
    std::filesystem::path url;
    std::string ext;
    std::int64_t size;
    double mtime;

    SampleFile(std::int64_t id, std::filesystem::path url, std::string ext, std::int64_t size, double mtime)
        : id(id), url(std::move(url)), ext(std::move(ext)), size(size), mtime(mtime) {}
    explicit SampleFile(const SampleRecord& record)
        : id(record.id), url(record.url()), ext(record.ext), size(record.size), mtime(record.mtime) {}

    bool operator==(const SampleFile&) const = default;
};

// One indexed, visible sample of an added folder with a content fingerprint,
// with the facts duplicate finding orders a group by.
struct DuplicateCandidate {
    std::int64_t id;
    std::int64_t rootID;
    std::string fingerprint;
    std::int32_t useCount;
    bool favorite;
    double sampleRate;
    std::int64_t size;
    std::int32_t pathLength;  // characters of the relative path

    bool operator==(const DuplicateCandidate&) const = default;
};

}  // namespace velk
