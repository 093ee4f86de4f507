// The listening model from the model hub itself, against the curl program
// fetching the same files in the same run, and the check of the downloaded
// files' SHA-256 against the sha256sum program on the same files. They need
// the hub and move 600 MB a round, so they live in a program of their own
// (VelkHubBenchmarks), outside the default benchmark run.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "VelkCore/Features/Audio/ML/HubPackInstaller.hpp"
#include "VelkCore/Features/Updates/HTTPTransport.hpp"
#include "VelkCore/Features/Updates/VerifiedFileDownloader.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using velk::bench::TempFolder;

constexpr int rounds = 4;

// Runs a program with its arguments, no shell, its output dropped; throws
// unless it exits with 0.
void run(const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const auto& a : arguments) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    ::posix_spawn_file_actions_init(&actions);
    ::posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    pid_t pid = 0;
    const int started = ::posix_spawnp(&pid, argv[0], &actions, nullptr, argv.data(), environ);
    ::posix_spawn_file_actions_destroy(&actions);
    if (started != 0) throw std::runtime_error("could not start " + arguments[0]);
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(arguments[0] + " failed");
}

const velk::HubPack& clap() { return *velk::HubModelList::pack("clap"); }

// curl fetching every file of the pack in one process (one connection).
void curlFetch(const fs::path& folder) {
    std::vector<std::string> arguments = {"curl", "-sSfL"};
    for (const auto& file : clap().files) {
        arguments.push_back("-o");
        arguments.push_back((folder / file.name).string());
        arguments.push_back(clap().fileURL(velk::HubModelList::endpoint(), file.name));
    }
    run(arguments);
}

void BM_HubDownloadListeningModel(benchmark::State& state) {
    TempFolder folder;
    const velk::ModelPack pack = *velk::ModelCatalog::pack("clap");
    const velk::HubPackInstaller installer{velk::ModelStore{folder.path() / "models", std::nullopt},
                                           velk::HubModelList::endpoint(), nullptr, false, std::nullopt, {}};
    const fs::path fetched = folder.path() / "curl";
    // The install and curl take turns, so a change in the line's speed falls
    // on both alike; each keeps its best round.
    // The install's transfers alone (one kept connection, the weights in
    // slices over the install's connections, each file synced at its end),
    // with and without their digest.
    auto transfers = [&](bool digests) {
        const auto connection = velk::HTTPTransport::live().keepingConnections();
        for (const auto& file : clap().files) {
            const velk::VerifiedFileDownloader verified{file.size,
                                                        digests ? std::optional(file.sha256) : std::nullopt,
                                                        connection.get(),
                                                        false,
                                                        std::nullopt,
                                                        &velk::HubPackInstaller::allowsRedirect,
                                                        velk::VerifiedFileDownloader::defaultIdleTimeout,
                                                        true,
                                                        installer.connections,
                                                        installer.sliceBytes};
            verified.download(clap().fileURL(velk::HubModelList::endpoint(), file.name), fetched / file.name, 0, {});
        }
    };
    double install = 1e9, curl = 1e9, curlSynced = 1e9, verified = 1e9, transfer = 1e9;
    auto curlRound = [&] {
        fs::create_directories(fetched);
        // curl with the install's durability: its files synced after it ends.
        std::vector<std::string> sync = {"sync"};
        for (const auto& file : clap().files) sync.push_back((fetched / file.name).string());
        const double fetching = velk::bench::secondsOf([&] { curlFetch(fetched); });
        curl = std::min(curl, fetching);
        curlSynced = std::min(curlSynced, fetching + velk::bench::secondsOf([&] { run(sync); }));
        fs::remove_all(fetched);
    };
    int round = 0;
    for (auto _ : state) {
        // Who goes first changes each round: the one after the other finds
        // the disk still writing out and the line's server warmed.
        state.PauseTiming();
        const bool curlFirst = round++ % 2 == 1;
        if (curlFirst) curlRound();
        state.ResumeTiming();
        install = std::min(install, velk::bench::secondsOf([&] { installer.install(pack, clap(), {}); }));
        state.PauseTiming();
        installer.store.remove(pack);
        fs::create_directories(fetched);
        verified = std::min(verified, velk::bench::secondsOf([&] { transfers(true); }));
        fs::remove_all(fetched);
        fs::create_directories(fetched);
        transfer = std::min(transfer, velk::bench::secondsOf([&] { transfers(false); }));
        fs::remove_all(fetched);
        if (!curlFirst) curlRound();
        state.ResumeTiming();
    }
    state.counters["install_s"] = install;
    state.counters["curl_s"] = curl;
    state.counters["curl_sync_s"] = curlSynced;
    state.counters["verified_s"] = verified;
    state.counters["transfer_s"] = transfer;
    state.counters["MB_per_s"] = static_cast<double>(clap().totalSize()) / 1e6 / install;
    state.counters["ratio"] = install / curl;
}
BENCHMARK(BM_HubDownloadListeningModel)->Unit(benchmark::kSecond)->Iterations(rounds);

void BM_HubChecksumAgainstSha256sum(benchmark::State& state) {
    TempFolder folder;
    curlFetch(folder.path());
    // The downloader's check of a complete file: no request, only the digest.
    auto check = [&] {
        for (const auto& file : clap().files) {
            const velk::VerifiedFileDownloader verified{file.size, file.sha256, nullptr, false, std::nullopt, {},
                                                        velk::VerifiedFileDownloader::defaultIdleTimeout};
            verified.download(clap().fileURL(velk::HubModelList::endpoint(), file.name), folder.path() / file.name,
                              file.size, {});
        }
    };
    std::vector<std::string> sha256sum = {"sha256sum"};
    for (const auto& file : clap().files) sha256sum.push_back((folder.path() / file.name).string());
    double ours = 1e9, theirs = 1e9;
    for (auto _ : state) {
        ours = std::min(ours, velk::bench::secondsOf(check));
        state.PauseTiming();
        theirs = std::min(theirs, velk::bench::secondsOf([&] { run(sha256sum); }));
        state.ResumeTiming();
    }
    state.counters["check_s"] = ours;
    state.counters["sha256sum_s"] = theirs;
    state.counters["ratio"] = ours / theirs;
}
BENCHMARK(BM_HubChecksumAgainstSha256sum)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
