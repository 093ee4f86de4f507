// The live HTTP transport over libcurl.

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "VelkCore/Support/Concurrency/CancelWaker.hpp"
#include "VelkCore/Support/Network/CurlLibrary.hpp"
#include "VelkCore/Support/Network/HTTPTransport.hpp"

namespace velk {

namespace {

constexpr long connectTimeoutSeconds = 30;
// Larger receive chunks mean fewer writes for large archives.
constexpr long receiveBufferBytes = 512 * 1024;
// A redirect's own body is read past, so its connection can be used for the
// next hop; a longer one closes it instead.
constexpr std::size_t mostRedirectBodyBytes = 64 * 1024;
// Bounds on one answer's header lines and bytes, both far past any real
// server's. The byte bound stays below libcurl 7.88's own (300 KiB), which
// it reports as a receive error, the same as a connection that broke.
constexpr std::size_t mostHeaderLines = 1000;
constexpr std::size_t mostHeaderBytes = 256 * 1024;

struct EasyFree {
    void operator()(CURL* h) const { curl::curl_easy_cleanup(h); }
};
struct ListFree {
    void operator()(curl_slist* l) const { curl::curl_slist_free_all(l); }
};
struct MultiFree {
    void operator()(CURLM* m) const { curl::curl_multi_cleanup(m); }
};
struct URLFree {
    void operator()(CURLU* u) const { curl::curl_url_cleanup(u); }
};

bool isRedirect(long status) {
    return status == 301 || status == 302 || status == 303 || status == 307 || status == 308;
}

std::string_view trimmed(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' || text.back() == '\n'))
        text.remove_suffix(1);
    return text;
}

bool sameName(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
            return false;
    return true;
}

// An address with its own scheme is taken as it is: a file host's signed
// query string must reach it byte for byte. Anything else is resolved
// against the address that answered.
std::optional<std::string> resolvedLocation(const std::string& base, const std::string& location) {
    const auto colon = location.find("://");
    if (colon != std::string::npos && colon > 0) {
        bool scheme = std::isalpha(static_cast<unsigned char>(location[0])) != 0;
        for (std::size_t i = 1; i < colon && scheme; ++i) {
            const char c = location[i];
            scheme = std::isalnum(static_cast<unsigned char>(c)) != 0 || c == '+' || c == '-' || c == '.';
        }
        if (scheme) return location;
    }
    const std::unique_ptr<CURLU, URLFree> url(curl::curl_url());
    if (!url || curl::curl_url_set(url.get(), CURLUPART_URL, base.c_str(), 0) != CURLUE_OK ||
        curl::curl_url_set(url.get(), CURLUPART_URL, location.c_str(), 0) != CURLUE_OK)
        return std::nullopt;
    char* joined = nullptr;
    if (curl::curl_url_get(url.get(), CURLUPART_URL, &joined, 0) != CURLUE_OK || !joined) return std::nullopt;
    std::string result(joined);
    curl::curl_free(joined);
    return result;
}

// One request's state as libcurl's callbacks see it.
struct Transfer {
    CURL* handle = nullptr;
    HTTPResponseHandler* handler = nullptr;
    const CancelToken* cancel = nullptr;
    bool responded = false;
    bool stopped = false;
    bool cancelled = false;
    // The address asked, and the Location of the answer being read.
    std::string url;
    std::string location;
    std::optional<std::string> redirectTo;
    std::size_t redirectBody = 0;
    std::size_t headerLines = 0;
    std::size_t headerBytes = 0;
    bool tooManyHeaders = false;

    bool deliverResponse(int status) {
        responded = true;
        curl_off_t length = -1;
        if (curl::curl_easy_getinfo(handle, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length) != CURLE_OK) length = -1;
        if (!handler->response(status, length)) stopped = true;
        return !stopped;
    }
};

// Called per header line. A redirect's Location is kept from its headers
// (libcurl only works out the address it names after the transfer); at the
// blank line ending a response's headers the redirect or the response is
// handed on.
std::size_t onHeader(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    const std::string_view line(buffer, bytes);
    t.headerBytes += bytes;
    if (++t.headerLines > mostHeaderLines || t.headerBytes > mostHeaderBytes) {
        t.tooManyHeaders = true;
        return 0;
    }
    if (line.starts_with("HTTP/")) {
        t.location.clear();
        return bytes;
    }
    if (line != "\r\n" && line != "\n") {
        const auto colon = line.find(':');
        if (colon == std::string_view::npos) return bytes;
        const std::string_view name = trimmed(line.substr(0, colon));
        const std::string_view value = trimmed(line.substr(colon + 1));
        long status = 0;
        curl::curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
        if (isRedirect(status)) {
            if (sameName(name, "Location")) t.location = std::string(value);
        } else if (status >= 200) {
            t.handler->header(name, value);
        }
        return bytes;
    }
    long status = 0;
    curl::curl_easy_getinfo(t.handle, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) return bytes;
    if (isRedirect(status) && !t.location.empty()) {
        const auto target = resolvedLocation(t.url, t.location);
        if (target && t.handler->redirect(*target, static_cast<int>(status))) {
            t.redirectTo = *target;
            return bytes;
        }
        t.stopped = true;
        return 0;
    }
    return t.deliverResponse(static_cast<int>(status)) ? bytes : 0;
}

std::size_t onData(char* buffer, std::size_t size, std::size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const std::size_t bytes = size * count;
    if (t.redirectTo) {
        t.redirectBody += bytes;
        return t.redirectBody <= mostRedirectBodyBytes ? bytes : 0;
    }
    if (!t.responded && !t.deliverResponse(0)) return 0;
    if (!t.handler->data({reinterpret_cast<const std::uint8_t*>(buffer), bytes})) {
        t.stopped = true;
        return 0;
    }
    return bytes;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto& t = *static_cast<Transfer*>(user);
    if (t.cancel && t.cancel->isCancelled()) {
        t.cancelled = true;
        return 1;
    }
    return 0;
}

// Runs one transfer of `h` on `multi`, whose connections outlive it.
CURLcode transferOn(CURLM* multi, CURL* h, const CancelToken* cancel) {
    if (curl::curl_multi_add_handle(multi, h) != CURLM_OK) return CURLE_FAILED_INIT;
    // Woken by a cancel, so a stopped transfer ends at once, not at libcurl's
    // next timer (up to a second while it waits for an answer).
    const CancelWaker waker(cancel);
    CURLcode result = CURLE_OK;
    for (;;) {
        int running = 0;
        if (curl::curl_multi_perform(multi, &running) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
        if (running == 0) {
            int left = 0;
            while (CURLMsg* message = curl::curl_multi_info_read(multi, &left))
                if (message->msg == CURLMSG_DONE && message->easy_handle == h) result = message->data.result;
            break;
        }
        // Checked after the waker was added: a cancel before it is seen here.
        if (cancel && cancel->isCancelled()) {
            result = CURLE_ABORTED_BY_CALLBACK;
            break;
        }
        curl_waitfd wake{waker.descriptor(), CURL_WAIT_POLLIN, 0};
        const bool waits = waker.descriptor() >= 0;
        if (curl::curl_multi_poll(multi, waits ? &wake : nullptr, waits ? 1 : 0, 1000, nullptr) != CURLM_OK) {
            result = CURLE_FAILED_INIT;
            break;
        }
    }
    curl::curl_multi_remove_handle(multi, h);
    return result;
}

bool isCertificateFailure(CURLcode code) {
    return code == CURLE_PEER_FAILED_VERIFICATION || code == CURLE_SSL_ISSUER_ERROR ||
           code == CURLE_SSL_CACERT_BADFILE || code == CURLE_SSL_PINNEDPUBKEYNOTMATCH;
}

// What was wrong with the server's answer, when the server was reached and
// answered but not as HTTP allows; nothing for a failure of the connection.
std::optional<AnswerFault> answerFault(CURL* h, CURLcode code) {
    switch (code) {
        case CURLE_PARTIAL_FILE: return AnswerFault::cutShort;
        case CURLE_WEIRD_SERVER_REPLY: return AnswerFault::notHTTP;
        // libcurl takes an answer without a status line for HTTP/0.9, which
        // it refuses; before a request is sent the same code means a scheme
        // it does not speak.
        case CURLE_UNSUPPORTED_PROTOCOL: {
            long sent = 0;
            if (curl::curl_easy_getinfo(h, CURLINFO_REQUEST_SIZE, &sent) == CURLE_OK && sent > 0)
                return AnswerFault::notHTTP;
            return std::nullopt;
        }
        // 7.88 reports a header line past its bound as out of memory.
        case CURLE_OUT_OF_MEMORY: return AnswerFault::headerTooLong;
#if LIBCURL_VERSION_NUM >= 0x080600
        // Totals are ours to bound (above): what is left is one line.
        case CURLE_TOO_LARGE: return AnswerFault::headerTooLong;
#endif
        case CURLE_GOT_NOTHING: return AnswerFault::noAnswer;
        case CURLE_BAD_CONTENT_ENCODING:
        case CURLE_HTTP2_STREAM: return AnswerFault::unreadable;
        default: return std::nullopt;
    }
}

TransportFailure failureOf(CURL* h, CURLcode code) {
    const std::string message = curl::curl_easy_strerror(code);
    if (isCertificateFailure(code)) return TransportFailure(message, TransportFailure::Kind::certificate);
    if (const auto fault = answerFault(h, code))
        return TransportFailure(message, TransportFailure::Kind::badAnswer, *fault);
    return TransportFailure(message);
}

// One request on `handle`, following the handler's redirects on the same
// handle. The handle's options are reset before each hop; the connections
// kept in `multi` (and the handle's TLS sessions and certificate store)
// are kept, so a handle used again reaches a host it already reached
// without a new handshake.
void performOn(CURLM* multi, CURL* h, const HTTPRequest& request, HTTPResponseHandler& handler,
               const CancelToken* cancel, const LiveTransportSettings& settings, curl_slist* resolve) {
    std::string url = request.url;
    bool post = request.method == "POST";
    for (int hop = 0; hop <= HTTPTransport::mostRedirects; ++hop) {
        checkCancelled(cancel);
        curl::curl_easy_reset(h);
        std::unique_ptr<curl_slist, ListFree> headers;
        for (const auto& [name, value] : request.headers) {
            const std::string line = name + ": " + value;
            headers.reset(curl::curl_slist_append(headers.release(), line.c_str()));
        }
        Transfer t;
        t.handle = h;
        t.handler = &handler;
        t.cancel = cancel;
        t.url = url;
        curl::curl_easy_setopt(h, CURLOPT_URL, url.c_str());
        curl::curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
        curl::curl_easy_setopt(h, CURLOPT_BUFFERSIZE, receiveBufferBytes);
        curl::curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https,file");
        curl::curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
        curl::curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
        curl::curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, connectTimeoutSeconds);
        curl::curl_easy_setopt(h, CURLOPT_LOW_SPEED_LIMIT, 1L);
        curl::curl_easy_setopt(h, CURLOPT_LOW_SPEED_TIME, static_cast<long>(request.idleTimeout.count()));
        curl::curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, onHeader);
        curl::curl_easy_setopt(h, CURLOPT_HEADERDATA, &t);
        curl::curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, onData);
        curl::curl_easy_setopt(h, CURLOPT_WRITEDATA, &t);
        curl::curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, onProgress);
        curl::curl_easy_setopt(h, CURLOPT_XFERINFODATA, &t);
        curl::curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
        if (!settings.caFile.empty()) curl::curl_easy_setopt(h, CURLOPT_CAINFO, settings.caFile.c_str());
        if (resolve) curl::curl_easy_setopt(h, CURLOPT_RESOLVE, resolve);
        if (post) {
            curl::curl_easy_setopt(h, CURLOPT_POST, 1L);
            curl::curl_easy_setopt(h, CURLOPT_POSTFIELDS, request.body.data());
            curl::curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(request.body.size()));
        }
        if (request.totalTimeout)
            curl::curl_easy_setopt(h, CURLOPT_TIMEOUT, static_cast<long>(request.totalTimeout->count()));
        const CURLcode code = transferOn(multi, h, cancel);
        if (t.cancelled || (code == CURLE_ABORTED_BY_CALLBACK && cancel && cancel->isCancelled()))
            throw CancellationError();
        if (t.redirectTo) {
            long status = 0;
            curl::curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &status);
            // As browsers do: a form answered by these is fetched, not sent again.
            if (status == 301 || status == 302 || status == 303) post = false;
            url = *t.redirectTo;
            continue;
        }
        if (t.tooManyHeaders)
            throw TransportFailure("The server's answer had too many header lines.",
                                   TransportFailure::Kind::badAnswer, AnswerFault::tooManyHeaders);
        if (t.stopped) return;
        if (code != CURLE_OK) throw failureOf(h, code);
        if (!t.responded) t.deliverResponse(0);
        return;
    }
    throw TransportFailure("Too many redirects.");
}

// Opens libcurl at the first transfer; without it every transfer fails
// with the sentence naming it.
void initialiseCurl() {
    if (!curl::calls()) throw TransportFailure(curl::library().problem);
    static std::once_flag initialised;
    std::call_once(initialised, [] { curl::curl_global_init(CURL_GLOBAL_DEFAULT); });
}

std::unique_ptr<CURL, EasyFree> newHandle() {
    initialiseCurl();
    std::unique_ptr<CURL, EasyFree> handle(curl::curl_easy_init());
    if (!handle) throw TransportFailure("The network library could not start a transfer.");
    return handle;
}

std::unique_ptr<CURLM, MultiFree> newMulti() {
    initialiseCurl();
    std::unique_ptr<CURLM, MultiFree> multi(curl::curl_multi_init());
    if (!multi) throw TransportFailure("The network library could not start a transfer.");
    return multi;
}

// The settings' host names as libcurl takes them.
struct ResolveList {
    std::unique_ptr<curl_slist, ListFree> list;
    explicit ResolveList(const LiveTransportSettings& settings) {
        if (!settings.resolve.empty()) initialiseCurl();
        for (const auto& entry : settings.resolve) list.reset(curl::curl_slist_append(list.release(), entry.c_str()));
    }
};

// One handle for a run of requests: its connections close with it.
class KeptCurlTransport final : public HTTPTransport {
public:
    explicit KeptCurlTransport(LiveTransportSettings settings) : settings_(std::move(settings)), resolve_(settings_) {}
    void perform(const HTTPRequest& request, HTTPResponseHandler& handler, const CancelToken* cancel) override {
        if (!handle_) {
            multi_ = newMulti();
            handle_ = newHandle();
        }
        performOn(multi_.get(), handle_.get(), request, handler, cancel, settings_, resolve_.list.get());
    }
    // Another connection beside this one, for another thread.
    std::unique_ptr<HTTPTransport> keepingConnections() override {
        return std::make_unique<KeptCurlTransport>(settings_);
    }

private:
    LiveTransportSettings settings_;
    ResolveList resolve_;
    // Freed in reverse: the handle before the multi that keeps its connections.
    std::unique_ptr<CURLM, MultiFree> multi_;
    std::unique_ptr<CURL, EasyFree> handle_;
};

// A handle of its own for each request, so nothing outlives it and any
// thread may call at any time.
class CurlTransport final : public HTTPTransport {
public:
    explicit CurlTransport(LiveTransportSettings settings) : settings_(std::move(settings)), resolve_(settings_) {}
    void perform(const HTTPRequest& request, HTTPResponseHandler& handler, const CancelToken* cancel) override {
        checkCancelled(cancel);
        const auto multi = newMulti();
        const auto handle = newHandle();
        performOn(multi.get(), handle.get(), request, handler, cancel, settings_, resolve_.list.get());
    }
    std::unique_ptr<HTTPTransport> keepingConnections() override {
        return std::make_unique<KeptCurlTransport>(settings_);
    }

private:
    LiveTransportSettings settings_;
    ResolveList resolve_;
};

}  // namespace

namespace {

// What a transport without connections of its own to keep hands out.
class ForwardingTransport final : public HTTPTransport {
public:
    explicit ForwardingTransport(HTTPTransport& to) : to_(to) {}
    void perform(const HTTPRequest& request, HTTPResponseHandler& handler, const CancelToken* cancel) override {
        to_.perform(request, handler, cancel);
    }

private:
    HTTPTransport& to_;
};

}  // namespace

std::unique_ptr<HTTPTransport> HTTPTransport::keepingConnections() {
    return std::make_unique<ForwardingTransport>(*this);
}

HTTPTransport& HTTPTransport::live() {
    static CurlTransport* transport = new CurlTransport(LiveTransportSettings{});
    return *transport;
}

std::unique_ptr<HTTPTransport> HTTPTransport::live(const LiveTransportSettings& settings) {
    return std::make_unique<CurlTransport>(settings);
}

}  // namespace velk
