#pragma once

// libcurl's functions, opened at the first transfer (OnUseLibrary.hpp):
// linked, it and the TLS, LDAP and SSH libraries it brings were seventeen
// shared objects at every start. Include after <curl/curl.h>.

#include "VelkCore/Support/Libraries/OnUseLibrary.hpp"

namespace velk::curl {

#define VELK_CURL_FUNCTIONS(X)                                                                                      \
    X(curl_easy_cleanup) X(curl_easy_getinfo) X(curl_easy_init) X(curl_easy_reset) X(curl_easy_setopt)             \
    X(curl_easy_strerror) X(curl_free) X(curl_global_init) X(curl_multi_add_handle) X(curl_multi_cleanup)          \
    X(curl_multi_info_read) X(curl_multi_init) X(curl_multi_perform) X(curl_multi_poll)                            \
    X(curl_multi_remove_handle) X(curl_slist_append) X(curl_slist_free_all) X(curl_url) X(curl_url_cleanup)       \
    X(curl_url_get) X(curl_url_set)

VELK_ON_USE_LIBRARY(VELK_CURL_FUNCTIONS, "libcurl.so.4", "The network library")

}  // namespace velk::curl
