#pragma once

#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "VelkCore/Support/Concurrency/CancelToken.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk {

class HTTPTransport;
class MainQueue;

// One square of the Web Mercator tile grid: 2^z tiles a side at zoom z.
struct TileKey {
    int z = 0;
    int x = 0;
    int y = 0;

    static constexpr int mostZoom = 22;
    bool exists() const;
    bool operator==(const TileKey&) const = default;
};

class MapTileError : public Error {
public:
    enum class Case { off, badAddress, noSuchTile, notLoaded, notPicture };
    explicit MapTileError(Case c);
    Case which() const { return case_; }

private:
    Case case_;
};

// The pictures a map draws: PNG or JPEG, 256 × 256, read from their headers
// without decoding them.
namespace TilePicture {

inline constexpr int side = 256;
// Width and height from a PNG or JPEG header; nothing for anything else.
std::optional<std::pair<int, int>> size(std::string_view bytes);
bool isDrawable(std::string_view bytes);

}  // namespace TilePicture

// Tiles on disk: a folder per tile address (its digest), then z/x/y. Written
// through the safe-write road; over the cap the oldest files go first.
class TileCache {
public:
    static constexpr std::uintmax_t defaultCap = 100u << 20;

    TileCache(std::filesystem::path root, std::string_view address, std::uintmax_t cap = defaultCap);

    // "tiles" in the program's cache folder (LibraryLocation::cacheFolder).
    static std::filesystem::path defaultRoot();

    const std::filesystem::path& root() const { return root_; }
    std::filesystem::path file(const TileKey& key) const;
    std::optional<std::string> read(const TileKey& key) const;
    // Stores the tile, then trims the whole cache to its cap; a failure is
    // logged and leaves the tile uncached.
    void store(const TileKey& key, std::string_view bytes);

private:
    void trim();  // with lock_ held

    std::filesystem::path root_;
    std::filesystem::path folder_;
    std::uintmax_t cap_;
    std::mutex lock_;
    std::optional<std::uintmax_t> total_;  // bytes under root_, once counted
};

// Map tiles from the tile address, cached on disk, fetched at most two at a
// time with the program's User-Agent; a body over 1 MiB is dropped as it
// arrives and only drawable pictures are kept.
class MapTileSource {
public:
    static constexpr std::size_t mostAtOnce = 2;
    static constexpr std::size_t tileLimit = 1u << 20;

    struct Settings {
        std::optional<std::string> address;  // nothing: tiles are off
        bool allowLocal = false;             // loopback http, for tests
        std::filesystem::path cacheRoot = TileCache::defaultRoot();
        std::uintmax_t cacheCap = TileCache::defaultCap;
        HTTPTransport* transport = nullptr;  // nothing: the live transport
    };

    // The picture's bytes, or nothing when it could not be had.
    using Delivery = std::function<void(const TileKey&, std::optional<std::string>)>;

    MapTileSource(Settings settings, MainQueue& queue);
    ~MapTileSource();
    MapTileSource(const MapTileSource&) = delete;
    MapTileSource& operator=(const MapTileSource&) = delete;

    // An https address holding {z}, {x} and {y} once each and no other brace.
    static bool acceptsAddress(std::string_view address, bool allowLocal);
    static std::string tileAddress(std::string_view address, const TileKey& key);

    // Whether there is a usable tile address.
    bool isOn() const { return usable_; }
    const TileCache* cache() const { return cache_.get(); }

    // The tile from the cache, else from the server (then cached). Blocks;
    // throws MapTileError or CancellationError.
    std::string fetch(const TileKey& key, const CancelToken* cancel = nullptr);
    // Fetches on a worker and delivers on the main queue, never after the
    // source is gone.
    void request(const TileKey& key, Delivery done);
    // Forgets the requests that have not started (the map moved on); their
    // deliveries never come. Returns how many there were.
    std::size_t dropWaiting();

private:
    void work();

    Settings settings_;
    MainQueue& queue_;
    bool usable_ = false;
    std::unique_ptr<TileCache> cache_;
    std::mutex lock_;
    std::condition_variable wake_;
    std::deque<std::pair<TileKey, Delivery>> waiting_;
    bool stopping_ = false;
    CancelToken cancel_;
    std::vector<std::thread> workers_;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);
};

}  // namespace velk
