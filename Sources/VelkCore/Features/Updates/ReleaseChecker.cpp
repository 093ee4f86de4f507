/*
 * Fetches the signed feed over HTTP and turns the response into an update to offer, none, or an
 * error. latest() runs the transfer through a FeedReader, which collects the status, the body and
 * a refused redirect, and judges these once the transfer has returned. The decision itself lies in
 * the static update(), which makes no request and leaves signatures and entries to ReleaseFeed.
 */
#include "VelkCore/Features/Updates/ReleaseChecker.hpp"

#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Network/HTTPTransport.hpp"
#include "VelkCore/Support/Network/VerifiedFileDownloader.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/WebAddress.hpp"

namespace velk {

namespace {

using Case = ReleaseCheckError::Case;

// The feed's response, counted as it arrives: past the limit the transfer
// stops, so a hostile body never fills memory.
class FeedReader final : public HTTPResponseHandler {
public:
    explicit FeedReader(std::string url) : url_(std::move(url)) {}

    std::optional<int> status;  // none: no HTTP response
    std::optional<int> refusedRedirect;
    std::string body;

    bool tooLong() const { return body.size() > ReleaseChecker::bodyLimit; }

    bool redirect(const std::string& location, int redirectStatus) override {
        // Each hop is judged against the address first asked for, since url_ stays the same
        // through a chain of redirects.
        if (VerifiedFileDownloader::allowsRedirect(url_, location)) return true;
        refusedRedirect = redirectStatus;
        return false;
    }
    bool response(int responseStatus, std::int64_t) override {
        // Zero means no HTTP response: status stays empty and latest() reports requestFailed.
        if (responseStatus != 0) status = responseStatus;
        return true;
    }
    bool data(std::span<const std::uint8_t> bytes) override {
        // The body holds at most bodyLimit + 1 bytes, so the subtraction cannot wrap, and the
        // extra byte tells too long from exactly full. With 262,140 bytes held and 100 arriving,
        // room is 5, the body ends at 262,145 and the transfer is told to stop.
        const std::size_t room = ReleaseChecker::bodyLimit + 1 - body.size();
        body.append(reinterpret_cast<const char*>(bytes.data()), std::min(room, bytes.size()));
        return !tooLong();
    }

private:
    std::string url_;
};

void logFailure(int status) {
    Log::updates().error("Signed feed check failed with HTTP " + NumberText::integer(status));
}

}  // namespace

std::string ReleaseChecker::userAgent(const ReleaseVersion& installed) {
    return std::string(ProductIdentity::name) + "/" + NumberText::integer(installed.numbers()[0]) + "." +
           NumberText::integer(installed.numbers()[1]) + "." + NumberText::integer(installed.numbers()[2]);
}

std::optional<ReleaseUpdate> ReleaseChecker::update(std::string_view feed, int statusCode,
                                                    const ReleaseVersion& installed, ReleaseChannel channel,
                                                    const Ed25519PublicKey& key,
                                                    const std::vector<PostQuantumPublicKey>& postQuantumKeys,
                                                    SystemVersion system, const std::vector<AppIdentity>& identities,
                                                    const PostQuantumCheck& postQuantum, const std::string& base) {
    // The status is settled before the feed is looked at, so the body of an error page is not
    // parsed.
    if (statusCode == 404) throw ReleaseCheckError(Case::noPublicRelease);
    if (statusCode != 200) throw ReleaseCheckError(Case::requestFailed);
    return ReleaseFeed::verified(feed, key, postQuantumKeys, postQuantum)
        .update(installed, channel, system, identities, base);
}

std::optional<ReleaseUpdate> ReleaseChecker::latest(const ReleaseVersion& installed, ReleaseChannel channel,
                                                    const CancelToken* cancel) const {
    // Without a key no feed can be verified, so this fails before a request goes out.
    if (!key) throw ReleaseCheckError(Case::invalidRelease);
    // feedURL moves only the fetch; the archive addresses in the feed are still held to base.
    const std::string url = feedURL.value_or(ReleaseHost::feedURL(base));
    if (!WebAddress::isAllowed(url, allowLocal)) throw ReleaseCheckError(Case::requestFailed);

    HTTPRequest request;
    request.url = url;
    request.idleTimeout = timeout;
    request.headers.emplace_back("User-Agent", userAgent(installed));
    FeedReader reader(url);
    HTTPTransport& http = transport ? *transport : HTTPTransport::live();
    http.perform(request, reader, cancel);
    // Checked before the reader's results, so a cancelled transfer is not reported as a failed
    // request.
    checkCancelled(cancel);

    if (reader.refusedRedirect) {
        logFailure(*reader.refusedRedirect);
        throw ReleaseCheckError(Case::requestFailed);
    }
    if (!reader.status) throw ReleaseCheckError(Case::requestFailed);
    // Length matters only for a 200, as update() decides on other statuses without the body.
    if (*reader.status == 200 && reader.tooLong()) {
        logFailure(200);
        throw ReleaseCheckError(Case::invalidRelease);
    }
    try {
        auto found = update(reader.body, *reader.status, installed, channel, *key, postQuantumKeys, system, identities,
                            postQuantum ? *postQuantum : PostQuantumCheck::live(), base);
        Log::updates().info("Checked the signed feed: " + (found ? "found " + found->tag : std::string("up to date")));
        return found;
    } catch (const ReleaseCheckError&) {
        // A feed refused for its content is logged with its status, 200; the rethrown error
        // carries the reason.
        logFailure(*reader.status);
        throw;
    }
}

}  // namespace velk
