/*
 * Turns an install tree into a signed app folder and writes its ZIP field by field, leaving only
 * compression and checksums to zlib. Control runs from pack through prepare, which ends in sign,
 * and then to zip, which reads the finished folder back from disk. The file list is taken from the
 * disk when sign runs, so changes to the folder belong before that step. The functions share no
 * state beyond the folder itself, and failures leave as exceptions.
 */
#include "ReleasePublishing/AppFolderPacker.hpp"

#include <sys/stat.h>
#include <zlib.h>

#include <algorithm>
#include <fstream>
#include <nlohmann/json.hpp>
#include <stdexcept>
#include <system_error>

#include "VelkCore/Features/Updates/AppFolderFiles.hpp"
#include "VelkCore/Features/Updates/ReleaseDownloader.hpp"
#include "VelkCore/Model/Product/ReleaseVersion.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"

namespace velk::AppFolderPacker {

namespace fs = std::filesystem;

namespace {

// Creates missing parent folders and replaces an existing file. The mode is set explicitly so that
// the process's umask has no say in it.
void writeText(const fs::path& file, const std::string& text) {
    fs::create_directories(file.parent_path());
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out << text;
    // Closing flushes the buffer, so the check below also sees a write that fails only at that
    // point, such as on a full disk.
    out.close();
    if (!out) throw std::runtime_error("Could not write " + file.string() + ".");
    ::chmod(file.c_str(), 0644);
}

// Appends the low `bytes` bytes of `value`, least significant first, as ZIP fields require:
// 0x04034b50 over 4 bytes becomes 50 4B 03 04.
void put(std::string& out, std::uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// Compresses in one call. The negative window size gives a raw deflate stream without zlib's
// header and trailer, which is what a ZIP entry holds. Empty input still gives a short valid
// stream.
std::string deflated(const std::string& data) {
    z_stream stream{};
    if (deflateInit2(&stream, Z_DEFAULT_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK)
        throw std::runtime_error("zlib refused to start.");
    // deflateBound gives the worst-case size, so a single deflate call with Z_FINISH has room to
    // end the stream; the string is cut to the bytes really produced afterwards.
    std::string out(deflateBound(&stream, static_cast<uLong>(data.size())), '\0');
    stream.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    stream.avail_in = static_cast<uInt>(data.size());
    stream.next_out = reinterpret_cast<Bytef*>(out.data());
    stream.avail_out = static_cast<uInt>(out.size());
    const int result = deflate(&stream, Z_FINISH);
    out.resize(stream.total_out);
    deflateEnd(&stream);
    if (result != Z_STREAM_END) throw std::runtime_error("zlib could not compress a file.");
    return out;
}

// One below 0xFFFFFFFF, the value that in a 32-bit ZIP size or offset field points to a ZIP64
// record, which zip does not write.
constexpr std::uint32_t largestStoredFile = 0xFFFF'FFFE;

}  // namespace

// Makes the list and every signature in memory before writing either file, so a key that cannot
// sign leaves the folder as it was. All keys sign the same message, and the list is written byte
// for byte as it was signed. Returns the number of files the walk found.
std::size_t sign(const fs::path& folder, const Ed25519PrivateKey& key,
                 const std::vector<PostQuantumPrivateKey>& postQuantum) {
    const auto files = AppFolderFiles::walk(folder, true);
    const std::string list = AppFolderFiles::encoded(files);
    const auto* bytes = reinterpret_cast<const std::uint8_t*>(list.data());
    const auto message = AppFolderFiles::signedMessage({bytes, list.size()});
    std::string signature = Base64::encode(key.signature(message)) + "\n";
    for (const auto& postQuantumKey : postQuantum) {
        const auto made = postQuantumKey.signature(message);
        if (!made) throw PostQuantumSignatureError(PostQuantumSignatureError::Case::unavailable);
        signature += Base64::encode(*made) + "\n";
    }
    writeText(folder / AppFolderFiles::listPath, list);
    writeText(folder / AppFolderFiles::signaturePath, signature);
    return files.size();
}

void prepare(const fs::path& folder, const ReleaseVersion& version, const AppIdentity& identity,
             const Ed25519PrivateKey& key, const std::vector<PostQuantumPrivateKey>& postQuantum) {
    // The ordered JSON type keeps the fields in the order given here instead of sorting them by
    // name.
    const nlohmann::ordered_json info{{"identifier", identity.bundleIdentifier},
                                      {"executable", AppFolderFiles::programName(identity)},
                                      {"packageType", std::string(AppFolderFiles::packageType)},
                                      {"shortVersion", version.version()},
                                      {"build", std::to_string(version.build())}};
    writeText(folder / AppFolderFiles::infoPath, info.dump(1) + "\n");
    // Symbolic links are judged as links and skipped, since chmod would change their target. A
    // file of mode 0700 becomes 0755 and one of 0600 becomes 0644. The iterator does not yield the
    // folder itself, which is why it gets its own chmod after the loop.
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const auto status = entry.symlink_status();
        const auto mode = static_cast<unsigned>(status.permissions());
        if (fs::is_directory(status)) {
            ::chmod(entry.path().c_str(), 0755);
        } else if (fs::is_regular_file(status)) {
            ::chmod(entry.path().c_str(), (mode & 0111) != 0 ? 0755 : 0644);
        }
    }
    ::chmod(folder.c_str(), 0755);
    // Signing comes last so that the walk meets the description file and the settled modes.
    sign(folder, key, postQuantum);
}

void zip(const fs::path& folder, const std::string& topName, const fs::path& archive) {
    // The whole tree is checked before the archive is opened, so a link or special file throws
    // without touching an archive already at that path. Directories get no entry of their own, so
    // an empty one is absent from the ZIP.
    std::vector<std::pair<std::string, fs::path>> files;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        const auto status = entry.symlink_status();
        if (fs::is_directory(status)) continue;
        if (!fs::is_regular_file(status)) throw std::runtime_error("The folder holds a link or a special file.");
        files.emplace_back(topName + "/" + entry.path().lexically_relative(folder).generic_string(), entry.path());
    }
    // Directory iteration has no fixed order. Sorting by name, together with the zero timestamps
    // below, makes the same files give the same archive with the same zlib.
    std::sort(files.begin(), files.end());
    std::ofstream out(archive, std::ios::binary | std::ios::trunc);
    std::string central;
    // Bytes written so far, which is where the next local header starts. A 5-byte name with 10
    // packed bytes moves it by 30 + 5 + 10 = 45.
    std::uint64_t offset = 0;
    for (const auto& [name, path] : files) {
        const auto data = FileBytes::read(path);
        // The size check also keeps the 32-bit casts below from cutting the length.
        if (!data || data->size() > largestStoredFile) throw std::runtime_error("Could not read " + path.string() + ".");
        const auto crc = static_cast<std::uint32_t>(
            crc32(0, reinterpret_cast<const Bytef*>(data->data()), static_cast<uInt>(data->size())));
        const std::string packed = deflated(*data);
        const bool executable = (static_cast<unsigned>(fs::symlink_status(path).permissions()) & 0111) != 0;
        const std::uint32_t mode = executable ? 0100755 : 0100644;
        // Checksum and both sizes are known before the header is written, because the file is
        // compressed in memory first, so no data descriptor has to follow the data.
        std::string local;
        put(local, 0x04034b50, 4);
        put(local, 20, 2);
        put(local, 0x0800, 2);  // names in UTF-8
        put(local, 8, 2);       // deflate
        put(local, 0, 4);       // time and date
        put(local, crc, 4);
        put(local, static_cast<std::uint32_t>(packed.size()), 4);
        put(local, static_cast<std::uint32_t>(data->size()), 4);
        put(local, static_cast<std::uint32_t>(name.size()), 2);
        put(local, 0, 2);
        local += name;
        out << local << packed;

        put(central, 0x02014b50, 4);
        put(central, 0x0314, 2);  // made by Unix, so the modes are read
        put(central, 20, 2);
        put(central, 0x0800, 2);
        put(central, 8, 2);
        put(central, 0, 4);
        put(central, crc, 4);
        put(central, static_cast<std::uint32_t>(packed.size()), 4);
        put(central, static_cast<std::uint32_t>(data->size()), 4);
        put(central, static_cast<std::uint32_t>(name.size()), 2);
        // Extra field length, comment length, disk number and internal attributes.
        put(central, 0, 2);
        put(central, 0, 2);
        put(central, 0, 2);
        put(central, 0, 2);
        // The Unix mode sits in the upper 16 bits of the external attributes: 0100755 is 0x81ED,
        // stored as 0x81ED0000.
        put(central, mode << 16, 4);
        // Must be written before `offset` advances, as it points back to this entry's own local
        // header.
        put(central, static_cast<std::uint32_t>(offset), 4);
        central += name;
        offset += local.size() + packed.size();
        if (offset > largestStoredFile) throw std::runtime_error("The archive would pass 4 GB.");
    }
    // The end record closes the archive. By now `offset` is the first byte after the last entry,
    // which is where the central directory begins. The entry count appears twice, for this disk
    // and for the whole archive.
    std::string end;
    put(end, 0x06054b50, 4);
    put(end, 0, 2);
    put(end, 0, 2);
    put(end, static_cast<std::uint32_t>(files.size()), 2);
    put(end, static_cast<std::uint32_t>(files.size()), 2);
    put(end, static_cast<std::uint32_t>(central.size()), 4);
    put(end, static_cast<std::uint32_t>(offset), 4);
    put(end, 0, 2);
    out << central << end;
    // Stream errors stick, so this one check covers a failed open and every write above.
    out.close();
    if (!out) throw std::runtime_error("Could not write " + archive.string() + ".");
}

Packed pack(const fs::path& installTree, const ReleaseVersion& version, const Ed25519PrivateKey& key,
            const std::vector<PostQuantumPrivateKey>& postQuantum, const fs::path& outFolder,
            const AppIdentity& identity) {
    // Changes the install tree in place; zip then packs that same tree.
    prepare(installTree, version, identity, key, postQuantum);
    fs::create_directories(outFolder);
    const fs::path archive = outFolder / identity.releaseAssetName(version);
    zip(installTree, identity.appFolderName(), archive);
    const auto listed = AppFolderFiles::walk(installTree, false).size();
    // Size and hash are read from the closed archive on disk, so they describe the file that will
    // be published.
    return Packed{archive, static_cast<std::int64_t>(fs::file_size(archive)), ReleaseDownloader::sha256Of(archive),
                  listed};
}

}  // namespace velk::AppFolderPacker
