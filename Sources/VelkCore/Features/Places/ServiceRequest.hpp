#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>

#include "VelkCore/Support/Concurrency/CancelToken.hpp"

namespace velk {

class HTTPTransport;

// The requests the map services make: addresses built from templates, and
// answers read into memory under a size cap.
namespace ServiceRequest {

// An https address (with `allowLocal` also http on 127.0.0.1 or localhost,
// for tests) that holds each of `placeholders` exactly once and no other
// brace.
bool acceptsTemplate(std::string_view address, std::initializer_list<std::string_view> placeholders,
                     bool allowLocal);
// `address` with each placeholder replaced by its text.
std::string filled(std::string_view address,
                   std::initializer_list<std::pair<std::string_view, std::string_view>> values);
// The body of a GET of `url` with the program's User-Agent, or nothing when
// the connection failed, the status was not 200, a redirect left https on
// the same host, or the body grew over `limit` (dropped while it arrives).
// Throws CancellationError once `cancel` is set.
std::optional<std::string> get(HTTPTransport& transport, const std::string& url, std::size_t limit,
                               const CancelToken* cancel);

}  // namespace ServiceRequest

}  // namespace velk
