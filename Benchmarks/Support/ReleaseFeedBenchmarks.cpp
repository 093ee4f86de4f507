// Reading the signed release feed at its largest: the envelope, the payload's
// Base64 and JSON, the entry checks and the selection of the update, against
// the one Ed25519 verification of the same bytes that any signed feed costs.
#include <benchmark/benchmark.h>

#include <chrono>
#include <string>

#include "ReleasePublishing/ReleaseFeedPublisher.hpp"
#include "VelkCore/Features/Updates/ReleaseFeed.hpp"
#include "VelkCore/Features/Updates/ReleaseHost.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"

namespace {

const std::string feedBase = "https://releases.example.org";

// The signed envelope for the timed read, beside the message and signature taken from the same
// feed, so that the lone verification can be timed without opening the envelope.
struct LargestFeed {
    velk::Ed25519PrivateKey key = velk::Ed25519PrivateKey::generate();
    std::string body;
    std::vector<std::uint8_t> message;
    std::array<std::uint8_t, velk::Ed25519::signatureBytes> signature{};
};

// 500 entries whose notes fill the envelope to exactly the size limit.
LargestFeed largestFeed() {
    LargestFeed made;
    const auto feedWith = [](std::size_t notesBytes) {
        velk::ReleaseFeed feed;
        for (int i = 0; i < 500; ++i) {
            // Tags run from v1.0.0-build.0 to v1.49.9-build.499: the tens of i become the minor
            // number and its last digit the patch, so no two entries share a version.
            const std::string tag = "v1." + std::to_string(i / 10) + "." + std::to_string(i % 10) + "-build." +
                                    std::to_string(i);
            const auto version = velk::ReleaseVersion::fromTag(tag);
            const std::string name = velk::ProductIdentity::current().releaseAssetName(*version);
            feed.releases.push_back({i % 3 == 0 ? velk::ReleaseChannel::beta : velk::ReleaseChannel::stable, tag,
                                     1'740'823'200.0 + i, std::string(notesBytes, 'n'),
                                     velk::ReleaseHost::assetURL(tag, name, feedBase), 50'000'000 + i,
                                     std::string(64, 'c'), "2.31"});
        }
        return feed;
    };
    // Finds the longest notes that still fit, signing a trial feed each round. One more byte of
    // notes in 500 entries is 500 payload bytes, some 667 in Base64. The extra step of two thus
    // costs some 1,334 bytes and is taken only with more than 2,000 to spare, so notes stays at a
    // length that fits.
    std::size_t notes = 0;
    while (true) {
        const std::string body = velk::ReleaseFeedPublisher::signedFeed(feedWith(notes + 1), made.key, {});
        if (body.size() > velk::ReleaseFeed::maximumSize) break;
        ++notes;
        if (body.size() + 2'000 < velk::ReleaseFeed::maximumSize) notes += 2;
    }
    const velk::ReleaseFeed feed = feedWith(notes);
    made.body = velk::ReleaseFeedPublisher::signedFeed(feed, made.key, {});
    // What is left is too little for one more byte per entry, so spaces fill it; JSON allows white
    // space after the document. The append length is unsigned and would wrap for a body over the
    // limit, so the search above must end on a fitting one.
    made.body.append(velk::ReleaseFeed::maximumSize - made.body.size(), ' ');
    const std::string payload = feed.encoded();
    made.message = velk::ReleaseFeed::signedMessage(
        {reinterpret_cast<const std::uint8_t*>(payload.data()), payload.size()});
    made.signature = made.key.signature(made.message);
    return made;
}

// Does no work and accepts nothing, so this check adds no cost of its own to the timed read.
class NoPostQuantum final : public velk::PostQuantumCheck {
public:
    bool isAvailable() const override { return false; }
    bool isValid(const velk::PostQuantumPublicKey&, std::span<const std::uint8_t>,
                 std::span<const std::uint8_t>) const override {
        return false;
    }
};

void BM_ReleaseFeedLargest(benchmark::State& state) {
    const LargestFeed feed = largestFeed();
    const velk::Ed25519PublicKey publicKey = feed.key.publicKey();
    const NoPostQuantum noPostQuantum;
    const auto installed = *velk::ReleaseVersion::fromTag("v1.0.0");
    const auto identities = velk::ProductIdentity::installable();
    double readSeconds = 0, signatureSeconds = 0;
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const auto verified = velk::ReleaseFeed::verified(feed.body, publicKey, {}, noPostQuantum);
        // The selection belongs to the timed read, so it has to run before the middle time is
        // taken; handing over its result keeps the compiler from dropping it.
        benchmark::DoNotOptimize(
            verified.update(installed, velk::ReleaseChannel::beta, {2, 36, 0}, identities, feedBase));
        const auto middle = std::chrono::steady_clock::now();
        benchmark::DoNotOptimize(publicKey.isValidSignature(feed.signature, feed.message));
        const auto end = std::chrono::steady_clock::now();
        readSeconds += std::chrono::duration<double>(middle - start).count();
        signatureSeconds += std::chrono::duration<double>(end - middle).count();
    }
    const double rounds = static_cast<double>(state.iterations());
    state.counters["feed_bytes"] = static_cast<double>(feed.body.size());
    state.counters["read_and_select_us"] = readSeconds * 1e6 / rounds;
    state.counters["ed25519_us"] = signatureSeconds * 1e6 / rounds;
    // Both sums cover the same rounds, so their quotient needs no division by the count.
    state.counters["ratio"] = readSeconds / signatureSeconds;
}
BENCHMARK(BM_ReleaseFeedLargest)->Unit(benchmark::kMicrosecond);

}  // namespace
