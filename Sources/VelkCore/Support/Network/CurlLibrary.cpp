/*
 * Fills the table of libcurl functions at the first call, running the lookup macro over the
 * header's list of names.
 */
#include <curl/curl.h>

#include "VelkCore/Support/Network/CurlLibrary.hpp"

namespace velk::curl {

namespace {
constexpr const char* soname = "libcurl.so.4";
constexpr const char* what = "The network library";
}  // namespace

const onUse::Loaded<Calls>& library() {
    return onUse::loadOnce<Calls>(soname, what, [](onUse::Opening& library, Calls& into) {
        VELK_CURL_FUNCTIONS(VELK_ON_USE_LOOKUP)
    });
}

}  // namespace velk::curl
