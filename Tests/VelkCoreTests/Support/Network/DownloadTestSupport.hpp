#pragma once

#include <string>

#include "TestSupport/LoopbackServer.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"

namespace velk::test {

// The SHA-256 of bytes, as lists and downloaders write it.
inline std::string sha256Hex(const std::string& bytes) {
    Sha256 hash;
    hash.update(bytes.data(), bytes.size());
    return hash.finishHex();
}

}  // namespace velk::test
