/*
 * Supplies the bytes, identity and model version of the category head in use. A request first
 * looks under a mutex for a replacement and otherwise falls back to a description of the
 * compiled-in blob that is built and hashed once. Replacements form a chain: each keeps the
 * description it displaced and puts it back when it ends, so nested ones must end in reverse
 * order.
 */
#include "VelkCore/Features/Audio/ML/Categories/CategoryHeadSource.hpp"

#include <mutex>
#include <utility>

#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "Vectors/csimd_category_head.h"

namespace velk {

namespace {

constexpr std::size_t identityDigits = 8;

CategoryHeadSource::Head compiledIn() {
    std::int64_t size = 0;
    const std::uint8_t* bytes = csimd_category_head_weights(&size);
    CategoryHeadSource::Head out;
    out.bytes = std::span<const std::uint8_t>(bytes, static_cast<std::size_t>(size));
    if (const std::string version = csimd_category_head_model_version(); !version.empty()) out.modelVersion = version;
    out.identity = CategoryHeadSource::identityOf(out.bytes);
    return out;
}

// The head in use; hashed once, as the category tag is read on every backlog query.
struct State {
    std::mutex mutex;
    std::optional<CategoryHeadSource::Head> replaced;
};

State& state() {
    static State s;
    return s;
}

}  // namespace

std::string CategoryHeadSource::identityOf(std::span<const std::uint8_t> bytes) {
    Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    return "head-" + hash.finishHex().substr(0, identityDigits);
}

CategoryHeadSource::Head CategoryHeadSource::current() {
    State& s = state();
    {
        const std::lock_guard lock(s.mutex);
        if (s.replaced) return *s.replaced;
    }
    // Initialised by the first call that gets here, after the lock is released, so hashing the
    // blob does not hold up other users of the mutex. The language guarantees one initialisation
    // even when threads race.
    static const Head head = compiledIn();
    return head;
}

CategoryHeadSource::Replacement::Replacement(std::vector<std::uint8_t> bytes, std::optional<std::string> modelVersion)
    : bytes_(std::make_shared<const std::vector<std::uint8_t>>(std::move(bytes))) {
    Head head;
    head.bytes = std::span<const std::uint8_t>(*bytes_);
    head.modelVersion = std::move(modelVersion);
    head.identity = identityOf(head.bytes);
    State& s = state();
    const std::lock_guard lock(s.mutex);
    previous_ = std::exchange(s.replaced, std::move(head));
}

// The vector behind the replaced head's span goes away with this object's last share, so no copied
// Head from its lifetime may be read afterwards.
CategoryHeadSource::Replacement::~Replacement() {
    State& s = state();
    const std::lock_guard lock(s.mutex);
    s.replaced = std::move(previous_);
}

}  // namespace velk
