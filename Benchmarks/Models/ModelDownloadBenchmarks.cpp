// Installing a 256 MiB pack from a loopback server, against the same work
// done by the libraries alone: a raw libcurl transfer of the bytes, their
// SHA-256 and a libarchive extraction.

#include <archive.h>
#include <archive_entry.h>
#include <curl/curl.h>
#include <httplib.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <thread>

#include "BenchSupport.hpp"
#include "TestSupport/ZipBuilder.hpp"
#include "VelkCore/Features/Audio/ML/Hub/ModelDownloader.hpp"
#include "VelkCore/Features/Updates/ZipUnpacker.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkCore/Support/Files/FileFingerprint.hpp"
#include "VelkCore/Support/Network/VerifiedFileDownloader.hpp"

namespace {

namespace fs = std::filesystem;
using velk::bench::TempFolder;

constexpr std::size_t packBytes = std::size_t(256) << 20;

// libcurl expects the number of bytes taken and aborts the transfer when it differs from what it
// handed over. fwrite counts items, hence the multiplication by size.
std::size_t toFile(char* data, std::size_t size, std::size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<FILE*>(file)) * size;
}

void rawTransfer(const std::string& url, const fs::path& file) {
    FILE* out = std::fopen(file.c_str(), "wb");
    CURL* h = curl_easy_init();
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, toFile);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, out);
    // Blocks until the transfer has ended, so the file can be closed right after the handle is
    // freed.
    curl_easy_perform(h);
    curl_easy_cleanup(h);
    // Closing flushes what stdio still buffers. The file is then complete for the digest and the
    // extraction that read it next, and the flush counts as part of the transfer.
    std::fclose(out);
}

// Pairs a reader that decodes the zip with a writer that creates files on disk, and hands each
// entry from one to the other.
void rawExtract(const fs::path& archive, const fs::path& folder) {
    struct archive* reader = archive_read_new();
    struct archive* writer = archive_write_disk_new();
    archive_read_support_format_zip_seekable(reader);
    archive_read_open_filename(reader, archive.c_str(), 1 << 16);
    archive_entry* entry = nullptr;
    while (archive_read_next_header(reader, &entry) == ARCHIVE_OK) {
        // Entry names are relative to the archive, so the target folder is put in front and the
        // process needn't change its working directory.
        const std::string target = (folder / archive_entry_pathname(entry)).string();
        archive_entry_set_pathname(entry, target.c_str());
        archive_write_header(writer, entry);
        const void* block = nullptr;
        std::size_t size = 0;
        la_int64_t offset = 0;
        // The block belongs to the reader and is valid until the next read, so it is written at
        // once. The offset places it in the file, and the loop ends at the entry's end or at the
        // first result other than ARCHIVE_OK.
        while (archive_read_data_block(reader, &block, &size, &offset) == ARCHIVE_OK)
            archive_write_data_block(writer, block, size, offset);
        // Completes this file before the next header starts another one.
        archive_write_finish_entry(writer);
    }
    archive_write_free(writer);
    archive_read_free(reader);
}

void BM_InstallPack256MiB(benchmark::State& state) {
    TempFolder folder;
    // Kept in memory for the whole run: the server's handlers hold it by reference, so it has to
    // outlive them.
    const std::string archive = velk::test::ZipBuilder()
                                    .addFile("DeepFilterNet3.ptpackage/model.pt", std::string(packBytes, 'w'))
                                    .addFile("DeepFilterNet3.ptpackage/io.json", "{}")
                                    .bytes();
    httplib::Server server;
    server.Get("/pack.zip", [&](const httplib::Request&, httplib::Response& res) {
        res.set_content_provider(archive.size(), "application/zip",
                                 [&](std::size_t offset, std::size_t length, httplib::DataSink& sink) {
                                     // Hands out at most 1 MiB a call. The server calls again with
                                     // a higher offset until the full length is sent, so a 256 MiB
                                     // body takes 256 calls or more.
                                     return sink.write(archive.data() + offset, std::min<std::size_t>(length, 1 << 20));
                                 });
    });
    // Binding comes before the thread starts, because the system picks the port and the URL needs
    // it.
    const int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const std::string url = "http://127.0.0.1:" + std::to_string(port) + "/pack.zip";

    velk::Sha256 hash;
    hash.update(archive.data(), archive.size());
    // Size and digest come from the very bytes being served, so the download matches its manifest
    // entry.
    const velk::ModelManifest::Entry entry{"deepfilternet", "1", static_cast<std::int64_t>(archive.size()),
                                           hash.finishHex(), url, {}, "", {"DeepFilterNet3.ptpackage"}};
    const velk::ModelPack pack = *velk::ModelCatalog::pack("deepfilternet");
    const velk::ModelDownloader downloader{velk::ModelStore{folder.path() / "models", std::nullopt}, nullptr, true, {},
                                           {}, false};
    const velk::VerifiedFileDownloader verified{entry.size, entry.sha256, nullptr, true, std::nullopt, {}, velk::VerifiedFileDownloader::defaultIdleTimeout};
    const fs::path raw = folder.path() / "raw.zip";
    const fs::path part = folder.path() / "part.zip";
    const fs::path unpacked = folder.path() / "raw";
    // Staging lies inside the store's folder, so placing the pack needn't cross file systems.
    const fs::path staging = downloader.store.folder / ".installing-bench";

    // The install and its references take turns, so a change in the
    // machine's load falls on all of them alike; each keeps its best round.
    double install = 1e9, transfer = 1e9, digest = 1e9, extract = 1e9, download = 1e9, unpack = 1e9, place = 1e9,
           removePart = 1e9;
    for (auto _ : state) {
        install = std::min(install, velk::bench::secondsOf([&] { downloader.install(pack, entry, {}); }));
        // The references below run with the benchmark's clock paused, so its own reported time
        // covers the installs alone.
        state.PauseTiming();
        // Each round has to install into a store without the pack.
        downloader.store.remove(pack);

        transfer = std::min(transfer, velk::bench::secondsOf([&] { rawTransfer(url, raw); }));
        // Reads the file that the raw transfer has just written, so the order of these steps
        // matters.
        digest = std::min(digest, velk::bench::secondsOf([&] { benchmark::DoNotOptimize(velk::FileHash::sha256(raw)); }));
        // Extraction starts from an empty folder each round, so it never pays for replacing files.
        fs::remove_all(unpacked);
        fs::create_directories(unpacked);
        extract = std::min(extract, velk::bench::secondsOf([&] { rawExtract(raw, unpacked); }));
        // At most two copies of the pack on disk at any time: the disk may be shared and small.
        fs::remove_all(unpacked);
        fs::remove(raw);

        // The downloader's, the unpacker's and placement's own shares, for
        // reading the ratio.
        download = std::min(download, velk::bench::secondsOf([&] { verified.download(url, part, 0, {}); }));
        // Made anew each round, since the end of the round removes it.
        fs::create_directories(staging);
        unpack = std::min(unpack, velk::bench::secondsOf([&] { velk::ZipUnpacker::unpack(part, staging); }));
        // Needs the staging folder just filled by the unpacker, and leaves the pack in the store,
        // hence the second removal below.
        place = std::min(place, velk::bench::secondsOf(
                                    [&] { velk::ModelDownloader::place(pack, entry.version, staging, downloader.store); }));
        removePart = std::min(removePart, velk::bench::secondsOf([&] { fs::remove(part); }));
        fs::remove_all(staging);
        downloader.store.remove(pack);
        state.ResumeTiming();
    }
    // Stopping makes the listening call return. Without it the join would wait forever, and a
    // thread destroyed while still joinable ends the process.
    server.stop();
    serving.join();
    // The three best times may stem from different rounds. With 1.0 s, 0.5 s and 0.5 s the sum is
    // 2 s, and an install of 3 s gives a ratio of 1.5.
    const double sum = transfer + digest + extract;
    state.counters["install_s"] = install;
    state.counters["curl_s"] = transfer;
    state.counters["sha256_s"] = digest;
    state.counters["libarchive_s"] = extract;
    // This and the next three counters are only reported; they don't enter the ratio.
    state.counters["download_s"] = download;
    state.counters["unpack_s"] = unpack;
    state.counters["place_s"] = place;
    state.counters["remove_part_s"] = removePart;
    state.counters["ratio"] = install / sum;
}
BENCHMARK(BM_InstallPack256MiB)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
