#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace velk {

// Where the category head's bytes come from: the blob compiled into the
// program, or a head a test puts in its place. Its identity goes into the
// stored category tags, so a retrained head makes every automatic category
// stale once while manual categories stay.
namespace CategoryHeadSource {

// The head's bytes (alive while the head is in use) and the version tag of
// the listening model it was trained on (none for the generated stand-in).
struct Head {
    std::span<const std::uint8_t> bytes;
    std::optional<std::string> modelVersion;
    // "head-" and the first 8 hex digits of the bytes' SHA-256.
    std::string identity;
};

// The head in use now: a copy of its description, the bytes shared.
Head current();

// A head of a test's own in place of the compiled-in one for as long as this
// lives; the one before comes back when it ends. Not for concurrent use with
// another replacement.
class Replacement {
public:
    Replacement(std::vector<std::uint8_t> bytes, std::optional<std::string> modelVersion);
    ~Replacement();
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;

private:
    std::shared_ptr<const std::vector<std::uint8_t>> bytes_;
    std::optional<Head> previous_;
};

// "head-" and the first 8 hex digits of the SHA-256 of `bytes`.
std::string identityOf(std::span<const std::uint8_t> bytes);

}  // namespace CategoryHeadSource

}  // namespace velk
