// The listening model from the model hub itself, against the curl program
// fetching the same files in the same run, and the check of the downloaded
// files' SHA-256 against the sha256sum program on the same files. They need
// the hub and move 600 MB a round, so they live in a program of their own
// (VelkHubBenchmarks), outside the default benchmark run. The install and
// curl ask a front on loopback that answers every file, as the public hub
// answers its large ones, with a redirect to the hub and a signed query.

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "BenchSupport.hpp"
#include "TestSupport/LoopbackTLSServer.hpp"
#include "VelkCore/Features/Audio/ML/Hub/HubPackInstaller.hpp"
#include "VelkCore/Support/Network/HTTPTransport.hpp"
#include "VelkCore/Support/Network/VerifiedFileDownloader.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using velk::bench::TempFolder;

// Rounds of the install against curl. The hub's line swings from one
// minute to the next (a range request now and then waits seconds for its
// first byte), so one pair measures mostly the line: each round is a pair
// run back to back, and the ratios of all rounds are reported.
constexpr int rounds = 6;
constexpr double goalRatio = 1.0;

// Starts a program with its arguments, no shell, its output dropped.
pid_t start(const std::vector<std::string>& arguments) {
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
    return pid;
}

// Throws unless the program exits with 0.
void finish(pid_t pid, const std::string& name) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) throw std::runtime_error(name + " failed");
}

void run(const std::vector<std::string>& arguments) { finish(start(arguments), arguments[0]); }

const velk::HubPack& clap() { return *velk::HubModelList::pack("clap"); }

std::string urlOf(const velk::HubFile& file) { return clap().fileURL(velk::HubModelList::endpoint(), file.name); }

// A hub on loopback over HTTPS whose every answer is a 302 to the same path
// on the hub with a signed query string, as the public hub hands its large
// files to its file hosts; trusted through a bundle of the system's
// authorities and the front's own certificate.
class RedirectFront {
public:
    RedirectFront()
        : certificate_(folder_.path(), "front", {}),
          server_(certificate_, [](httplib::Server& s) {
              s.Get(R"(/.*)", [](const httplib::Request& req, httplib::Response& res) {
                  res.status = 302;
                  res.set_header("Location", velk::HubModelList::endpoint() + req.path +
                                                 "?X-Amz-Signature=0f%2Fab%3D&X-Amz-Expires=3600");
              });
          }) {
        bundle_ = folder_.path() / "authorities.pem";
        fs::copy_file("/etc/ssl/certs/ca-certificates.crt", bundle_);
        std::ofstream out(bundle_, std::ios::app);
        std::ifstream in(certificate_.certificate());
        out << in.rdbuf();
    }
    std::string endpoint() const { return server_.url(""); }
    std::string urlOf(const velk::HubFile& file) const { return clap().fileURL(endpoint(), file.name); }
    const fs::path& bundle() const { return bundle_; }
    std::unique_ptr<velk::HTTPTransport> transport() const {
        return velk::HTTPTransport::live(velk::LiveTransportSettings{bundle_, {}});
    }

private:
    TempFolder folder_;
    velk::test::TestCertificate certificate_;
    velk::test::LoopbackTLSServer server_;
    fs::path bundle_;
};

// curl fetching every file of the pack in one process (one connection to
// each host), through the front.
void curlFetch(const fs::path& folder, const RedirectFront& front) {
    std::vector<std::string> arguments = {"curl", "-sSfL", "--cacert", front.bundle().string()};
    for (const auto& file : clap().files) {
        arguments.push_back("-o");
        arguments.push_back((folder / file.name).string());
        arguments.push_back(front.urlOf(file));
    }
    run(arguments);
}

// curl over as many connections as the install: one process per connection,
// the weights in as many ranges (the first also fetches the small files).
void curlFetchInRanges(const fs::path& folder, int connections, const RedirectFront& front) {
    const velk::HubFile& weights = clap().files.back();
    const std::int64_t part = (weights.size + connections - 1) / connections;
    std::vector<pid_t> running;
    auto urlOf = [&](const velk::HubFile& file) { return front.urlOf(file); };
    for (int i = 0; i < connections; ++i) {
        std::vector<std::string> arguments = {"curl", "-sSfL", "--cacert", front.bundle().string()};
        if (i == 0) {
            for (const auto& file : clap().files)
                if (&file != &weights) {
                    arguments.push_back("-o");
                    arguments.push_back((folder / file.name).string());
                    arguments.push_back(urlOf(file));
                }
            // The range is for the weights alone; the connection is kept.
            arguments.insert(arguments.end(), {"--next", "-sSfL", "--cacert", front.bundle().string()});
        }
        const std::int64_t from = i * part, to = std::min(weights.size, from + part) - 1;
        arguments.push_back("-r");
        arguments.push_back(std::to_string(from) + "-" + std::to_string(to));
        arguments.push_back("-o");
        arguments.push_back((folder / (weights.name + "." + std::to_string(i))).string());
        arguments.push_back(urlOf(weights));
        running.push_back(start(arguments));
    }
    for (const pid_t pid : running) finish(pid, "curl");
}

// The machine's load over the last minute.
double loadAverage() {
    std::ifstream in("/proc/loadavg");
    double load = -1;
    in >> load;
    return load;
}

double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    const std::size_t n = values.size();
    return n == 0 ? 0 : n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

// Every file in `folder` synced: the durability the install gives its files.
void syncFolder(const fs::path& folder) {
    std::vector<std::string> sync = {"sync"};
    for (const auto& entry : fs::directory_iterator(folder)) sync.push_back(entry.path().string());
    run(sync);
}

void BM_HubDownloadListeningModel(benchmark::State& state) {
    TempFolder folder;
    const RedirectFront front;
    const auto transport = front.transport();
    const velk::ModelPack pack = *velk::ModelCatalog::pack("clap");
    const velk::HubPackInstaller installer{velk::ModelStore{folder.path() / "models", std::nullopt},
                                           front.endpoint(), transport.get(), false, std::nullopt, {}};
    const fs::path fetched = folder.path() / "curl";
    const double loadAtStart = loadAverage();
    std::vector<double> installs, curls, synced, inRanges, ratios, rangeRatios;
    for (auto _ : state) {
        // Each takes the first turn in every other round: the one after the
        // other finds the cache warmed and the disk still writing out.
        const bool oursFirst = installs.size() % 2 == 0;
        double install = 0, curl = 0, curlSynced = 0;
        auto ours = [&] {
            install = velk::bench::secondsOf([&] { installer.install(pack, clap(), {}); });
            installer.store.remove(pack);
        };
        auto theirs = [&] {
            fs::create_directories(fetched);
            curl = velk::bench::secondsOf([&] { curlFetch(fetched, front); });
            curlSynced = curl + velk::bench::secondsOf([&] { syncFolder(fetched); });
            fs::remove_all(fetched);
        };
        if (oursFirst) {
            ours();
            theirs();
        } else {
            theirs();
            ours();
        }
        fs::create_directories(fetched);
        const double ranges =
            velk::bench::secondsOf([&] { curlFetchInRanges(fetched, installer.connections, front); });
        fs::remove_all(fetched);
        state.SetIterationTime(install);
        installs.push_back(install);
        curls.push_back(curl);
        synced.push_back(curlSynced);
        inRanges.push_back(ranges);
        ratios.push_back(install / curl);
        rangeRatios.push_back(install / ranges);
        std::fprintf(stderr,
                     "round %zu (%s first): install %.2f s, curl %.2f s (synced %.2f s), ratio %.2f; curl over %d "
                     "connections %.2f s\n",
                     installs.size(), oursFirst ? "install" : "curl", install, curl, curlSynced, install / curl,
                     installer.connections, ranges);
    }
    state.counters["install_s"] = median(installs);
    state.counters["curl_s"] = median(curls);
    state.counters["curl_sync_s"] = median(synced);
    state.counters["curl_ranges_s"] = median(inRanges);
    state.counters["ratio"] = median(ratios);
    state.counters["ratio_min"] = *std::min_element(ratios.begin(), ratios.end());
    state.counters["ratio_max"] = *std::max_element(ratios.begin(), ratios.end());
    state.counters["rounds_met"] =
        static_cast<double>(std::count_if(ratios.begin(), ratios.end(), [](double r) { return r <= goalRatio; }));
    state.counters["ratio_ranges"] = median(rangeRatios);
    state.counters["load_start"] = loadAtStart;
    state.counters["load_end"] = loadAverage();
}
BENCHMARK(BM_HubDownloadListeningModel)->Unit(benchmark::kSecond)->Iterations(rounds)->UseManualTime();

// The install's parts, to see where its time goes: the five transfers alone
// (one kept connection, the weights in slices, each file synced at its end),
// with and without their digest, beside the whole install; each in turn
// first. No goal.
void BM_HubDownloadParts(benchmark::State& state) {
    TempFolder folder;
    const velk::ModelPack pack = *velk::ModelCatalog::pack("clap");
    const velk::HubPackInstaller installer{velk::ModelStore{folder.path() / "models", std::nullopt},
                                           velk::HubModelList::endpoint(), nullptr, false, std::nullopt, {}};
    const fs::path fetched = folder.path() / "transfers";
    auto transfers = [&](bool digests) {
        fs::create_directories(fetched);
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
            verified.download(urlOf(file), fetched / file.name, 0, {});
        }
    };
    std::vector<double> installs, verified, transfer;
    const std::vector<std::function<void()>> parts = {
        [&] {
            installs.push_back(velk::bench::secondsOf([&] { installer.install(pack, clap(), {}); }));
            installer.store.remove(pack);
        },
        [&] {
            verified.push_back(velk::bench::secondsOf([&] { transfers(true); }));
            fs::remove_all(fetched);
        },
        [&] {
            transfer.push_back(velk::bench::secondsOf([&] { transfers(false); }));
            fs::remove_all(fetched);
        },
    };
    std::size_t round = 0;
    for (auto _ : state) {
        for (std::size_t i = 0; i < parts.size(); ++i) parts[(round + i) % parts.size()]();
        state.SetIterationTime(installs.back());
        ++round;
    }
    state.counters["install_s"] = median(installs);
    state.counters["verified_s"] = median(verified);
    state.counters["transfer_s"] = median(transfer);
}
BENCHMARK(BM_HubDownloadParts)->Unit(benchmark::kSecond)->Iterations(3)->UseManualTime();

void BM_HubChecksumAgainstSha256sum(benchmark::State& state) {
    TempFolder folder;
    const RedirectFront front;
    curlFetch(folder.path(), front);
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
