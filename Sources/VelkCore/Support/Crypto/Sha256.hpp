#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

struct evp_md_ctx_st;

namespace velk {

// An incremental SHA-256 (OpenSSL underneath).
class Sha256 {
public:
    Sha256();
    void update(const void* data, std::size_t count);
    std::array<std::uint8_t, 32> finish();
    // finish() as 64 lower-case hex characters.
    std::string finishHex();

private:
    struct Free {
        void operator()(evp_md_ctx_st* ctx) const;
    };
    std::unique_ptr<evp_md_ctx_st, Free> ctx_;
};

}  // namespace velk
