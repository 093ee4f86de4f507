#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "VelkCore/Model/Product/ProductIdentity.hpp"
#include "VelkCore/Support/Crypto/Ed25519.hpp"
#include "VelkCore/Support/Crypto/PostQuantumSignature.hpp"

namespace velk {

class ReleaseVersion;

// Making a release's app folder from an install tree and its archive, in
// the form the installer accepts.
namespace AppFolderPacker {

struct Packed {
    std::filesystem::path archive;
    std::int64_t size = 0;
    std::string sha256;
    std::size_t files = 0;  // listed files
};

// Writes the folder's description (identifier, executable, package type,
// version and build), settles every mode to 0644 or 0755 (kept executable
// where any execute bit was set), and signs the file list.
void prepare(const std::filesystem::path& folder, const ReleaseVersion& version, const AppIdentity& identity,
             const Ed25519PrivateKey& key, const std::vector<PostQuantumPrivateKey>& postQuantum);
// Writes the file list of the folder as it is and its signature (an
// Ed25519 line, then one line per ML-DSA-65 key). Throws
// PostQuantumSignatureError(unavailable) when such a key cannot sign here.
std::size_t sign(const std::filesystem::path& folder, const Ed25519PrivateKey& key,
                 const std::vector<PostQuantumPrivateKey>& postQuantum);

// A ZIP of `folder`'s files under `topName`/, deflated, with Unix modes
// and no extra fields. Links and special files throw.
void zip(const std::filesystem::path& folder, const std::string& topName, const std::filesystem::path& archive);

// prepare, then zip into `outFolder` under the release's asset name.
Packed pack(const std::filesystem::path& installTree, const ReleaseVersion& version, const Ed25519PrivateKey& key,
            const std::vector<PostQuantumPrivateKey>& postQuantum, const std::filesystem::path& outFolder,
            const AppIdentity& identity = ProductIdentity::current());

}  // namespace AppFolderPacker

}  // namespace velk
