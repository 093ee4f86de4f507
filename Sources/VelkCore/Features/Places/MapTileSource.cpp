/*
 * Serves map tiles from a disk cache or, failing that, from the server. request queues a job, a
 * worker thread in work runs the blocking fetch for it, and the result is posted to the main
 * queue. The source's lock_ guards the waiting jobs and the stop flag, while TileCache has a lock
 * of its own for storing and trimming. The destructor stops and joins the workers before any
 * member goes away.
 */
#include "VelkCore/Features/Places/MapTileSource.hpp"

#include <algorithm>
#include <cstdlib>
#include <system_error>

#include "VelkCore/Features/Places/ServiceRequest.hpp"
#include "VelkCore/Support/Concurrency/MainQueue.hpp"
#include "VelkCore/Support/Crypto/Sha256.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/Files/LibraryLocation.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Network/HTTPTransport.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace fs = std::filesystem;

namespace velk {

bool TileKey::exists() const {
    // The zoom is checked first because shifting by a negative or too large amount is undefined.
    // At z = 2 the count is 4, so x and y run from 0 to 3.
    if (z < 0 || z > mostZoom) return false;
    const std::int64_t count = std::int64_t{1} << z;
    return x >= 0 && y >= 0 && x < count && y < count;
}

namespace {

std::string tileErrorText(MapTileError::Case c) {
    switch (c) {
        case MapTileError::Case::off: return "Map tiles are off: no tile address is set.";
        case MapTileError::Case::badAddress:
            return "The tile address must be an https address holding {z}, {x} and {y} once each.";
        case MapTileError::Case::noSuchTile: return "There is no such map tile.";
        case MapTileError::Case::notLoaded: return "The map tile could not be loaded.";
        case MapTileError::Case::notPicture: return "The map tile is not a 256 × 256 PNG or JPEG picture.";
    }
    return {};
}

std::uint32_t tileBigEndian(std::string_view bytes, std::size_t at, std::size_t count) {
    std::uint32_t value = 0;
    // The cast stops bytes from 0x80 up from being sign-extended into the higher bits. Bytes 01 00
    // give 256. The caller must have checked that at + count lies within the data.
    for (std::size_t i = 0; i < count; ++i) value = value << 8 | static_cast<unsigned char>(bytes[at + i]);
    return value;
}

std::optional<std::pair<int, int>> pngTileSize(std::string_view bytes) {
    static constexpr std::string_view signature("\x89PNG\r\n\x1a\n", 8);
    // The 24 bytes are the signature (8), the chunk length (4), the chunk type (4), and the width
    // and height (4 each), which is why the sizes are read at 16 and 20.
    if (bytes.size() < 24 || bytes.substr(0, 8) != signature || bytes.substr(12, 4) != "IHDR") return std::nullopt;
    const std::uint32_t width = tileBigEndian(bytes, 16, 4);
    const std::uint32_t height = tileBigEndian(bytes, 20, 4);
    // The upper bound also keeps both casts to int in range.
    if (width == 0 || height == 0 || width > 1u << 16 || height > 1u << 16) return std::nullopt;
    return std::pair{static_cast<int>(width), static_cast<int>(height)};
}

// Walks the markers up to the first start-of-frame.
std::optional<std::pair<int, int>> jpegTileSize(std::string_view bytes) {
    if (bytes.size() < 4 || static_cast<unsigned char>(bytes[0]) != 0xFF || static_cast<unsigned char>(bytes[1]) != 0xD8)
        return std::nullopt;
    std::size_t at = 2;
    while (at + 4 <= bytes.size()) {
        if (static_cast<unsigned char>(bytes[at]) != 0xFF) return std::nullopt;
        const auto marker = static_cast<unsigned char>(bytes[at + 1]);
        // Extra 0xFF bytes may pad the space before a marker, so the walk moves on by one byte
        // until the marker code follows.
        if (marker == 0xFF) {
            ++at;
            continue;
        }
        // The length counts its own two bytes but not the two of the marker, hence the step of 2 +
        // length below. Refusing lengths under 2 keeps that step from landing inside the length
        // field.
        const std::size_t length = tileBigEndian(bytes, at + 2, 2);
        if (length < 2) return std::nullopt;
        // C4, C8 and CC lie in the start-of-frame range but do not begin a frame, so they are
        // skipped like other segments.
        const bool frame = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
        if (frame) {
            if (at + 9 > bytes.size()) return std::nullopt;
            // A precision byte sits at at + 4, then come the height and the width, in the opposite
            // order to PNG.
            const int height = static_cast<int>(tileBigEndian(bytes, at + 5, 2));
            const int width = static_cast<int>(tileBigEndian(bytes, at + 7, 2));
            if (width == 0 || height == 0) return std::nullopt;
            return std::pair{width, height};
        }
        at += 2 + length;
    }
    return std::nullopt;
}

// Names the cache folder of an address by the first 16 hex digits of its SHA-256, so the same
// address finds its tiles again after a restart and another address gets another folder.
std::string tileAddressDigest(std::string_view address) {
    Sha256 hash;
    hash.update(address.data(), address.size());
    return hash.finishHex().substr(0, 16);
}

}  // namespace

MapTileError::MapTileError(Case c) : Error(tileErrorText(c)), case_(c) {}

namespace TilePicture {

std::optional<std::pair<int, int>> size(std::string_view bytes) {
    if (auto png = pngTileSize(bytes)) return png;
    return jpegTileSize(bytes);
}

// An empty optional never equals a pair, so bytes without a readable header are not drawable
// either.
bool isDrawable(std::string_view bytes) { return size(bytes) == std::pair{side, side}; }

}  // namespace TilePicture

// MARK: TileCache

TileCache::TileCache(fs::path root, std::string_view address, std::uintmax_t cap)
    : root_(std::move(root)), folder_(root_ / tileAddressDigest(address)), cap_(cap) {}

fs::path TileCache::defaultRoot() { return LibraryLocation::cacheFolder() / "tiles"; }

fs::path TileCache::file(const TileKey& key) const {
    return folder_ / NumberText::integer(key.z) / NumberText::integer(key.x) / NumberText::integer(key.y);
}

std::optional<std::string> TileCache::read(const TileKey& key) const { return FileBytes::read(file(key)); }

void TileCache::store(const TileKey& key, std::string_view bytes) {
    const fs::path target = file(key);
    std::lock_guard guard(lock_);
    try {
        std::error_code missing;
        // The old size has to be read before the write replaces the file; a missing file counts as
        // 0.
        const std::uintmax_t size = fs::file_size(target, missing);
        const std::uintmax_t before = missing ? 0 : size;
        fs::create_directories(target.parent_path());
        FileBytes::writeAtomically(target, bytes);
        // With a total of 1000, replacing 300 bytes by 500 gives 1200. std::min keeps the unsigned
        // subtraction from wrapping below zero when the count has drifted from the disk. Before
        // the first trim there is no total to adjust.
        if (total_) *total_ = *total_ - std::min(*total_, before) + bytes.size();
    } catch (const std::exception& error) {
        // A tile that cannot be kept is fetched again next time.
        Log::goingPast(Log::errors(), "keeping a map tile", error);
        return;
    }
    trim();
}

void TileCache::trim() {
    // The first call has no total and walks the folder; later calls return here until the running
    // total passes the cap.
    if (total_ && *total_ <= cap_) return;
    struct Entry {
        fs::file_time_type written;
        std::uintmax_t size;
        fs::path path;
    };
    std::vector<Entry> entries;
    std::uintmax_t total = 0;
    std::error_code error;
    // The walk starts at root_, so tiles of earlier addresses count and can be removed too. The
    // error_code forms end the walk on a failure instead of throwing, since store calls trim
    // outside its try block.
    for (auto it = fs::recursive_directory_iterator(root_, error); !error && it != fs::recursive_directory_iterator();
         it.increment(error)) {
        std::error_code ignored;
        if (!it->is_regular_file(ignored)) continue;
        const std::uintmax_t size = it->file_size(ignored);
        if (ignored) continue;
        entries.push_back({it->last_write_time(ignored), size, it->path()});
        total += size;
    }
    if (total > cap_) {
        // Age is the time of writing; reading a tile does not renew it.
        std::sort(entries.begin(), entries.end(),
                  [](const Entry& a, const Entry& b) { return a.written < b.written; });
        for (const Entry& entry : entries) {
            if (total <= cap_) break;
            std::error_code ignored;
            // Only a file that was really removed lowers the total, so one that can't be deleted
            // makes the loop go on to the next.
            if (fs::remove(entry.path, ignored)) total -= entry.size;
        }
    }
    total_ = total;
}

// MARK: MapTileSource

MapTileSource::MapTileSource(Settings settings, MainQueue& queue) : settings_(std::move(settings)), queue_(queue) {
    usable_ = settings_.address && acceptsAddress(*settings_.address, settings_.allowLocal);
    // The cache exists only when usable_ is true, so fetch must test usable_ before it touches
    // cache_.
    if (usable_) cache_ = std::make_unique<TileCache>(settings_.cacheRoot, *settings_.address, settings_.cacheCap);
}

MapTileSource::~MapTileSource() {
    {
        std::lock_guard guard(lock_);
        // Set under the lock so that a worker about to wait can't miss it. Waiting jobs are
        // dropped without a delivery.
        stopping_ = true;
        waiting_.clear();
    }
    cancel_.cancel();
    wake_.notify_all();
    // Joining happens after the lock is released, because a worker needs lock_ to wake and see
    // stopping_. The cancel above lets a running download end early.
    for (std::thread& worker : workers_) worker.join();
}

bool MapTileSource::acceptsAddress(std::string_view address, bool allowLocal) {
    return ServiceRequest::acceptsTemplate(address, {"{z}", "{x}", "{y}"}, allowLocal);
}

std::string MapTileSource::tileAddress(std::string_view address, const TileKey& key) {
    const std::string z = NumberText::integer(key.z), x = NumberText::integer(key.x), y = NumberText::integer(key.y);
    return ServiceRequest::filled(address, {{"{z}", z}, {"{x}", x}, {"{y}", y}});
}

std::string MapTileSource::fetch(const TileKey& key, const CancelToken* cancel) {
    if (!settings_.address) throw MapTileError(MapTileError::Case::off);
    if (!usable_) throw MapTileError(MapTileError::Case::badAddress);
    if (!key.exists()) throw MapTileError(MapTileError::Case::noSuchTile);
    // A cached file that fails the picture check is passed over and downloaded again, and store
    // then replaces it.
    if (auto cached = cache_->read(key); cached && TilePicture::isDrawable(*cached)) return std::move(*cached);
    HTTPTransport& transport = settings_.transport ? *settings_.transport : HTTPTransport::live();
    auto body = ServiceRequest::get(transport, tileAddress(*settings_.address, key), tileLimit, cancel);
    if (!body) throw MapTileError(MapTileError::Case::notLoaded);
    if (!TilePicture::isDrawable(*body)) throw MapTileError(MapTileError::Case::notPicture);
    // A failed write is caught inside store, so the caller still gets the picture.
    cache_->store(key, *body);
    return std::move(*body);
}

// Threads start with the first request, so a source that is never asked has none. New workers
// block on lock_ until this method returns.
void MapTileSource::request(const TileKey& key, Delivery done) {
    std::lock_guard guard(lock_);
    waiting_.emplace_back(key, std::move(done));
    while (workers_.size() < mostAtOnce) workers_.emplace_back([this] { work(); });
    wake_.notify_one();
}

std::size_t MapTileSource::dropWaiting() {
    std::lock_guard guard(lock_);
    // Jobs a worker has already taken are not in this count and still deliver.
    const std::size_t dropped = waiting_.size();
    waiting_.clear();
    return dropped;
}

void MapTileSource::work() {
    for (;;) {
        std::pair<TileKey, Delivery> job;
        {
            std::unique_lock guard(lock_);
            // The condition covers both spurious wakeups and jobs queued before the wait began.
            wake_.wait(guard, [this] { return stopping_ || !waiting_.empty(); });
            if (stopping_) return;
            // The job is moved out under the lock but fetched without it, so requests and the
            // other worker aren't held up by a download.
            job = std::move(waiting_.front());
            waiting_.pop_front();
        }
        std::optional<std::string> bytes;
        try {
            // After a MapTileError bytes stays empty and the delivery still comes, with nothing in
            // it. A cancellation ends the thread without one.
            bytes = fetch(job.first, &cancel_);
        } catch (const MapTileError&) {
            // An undrawable tile stays blank; the map goes on.
        } catch (const CancellationError&) {
            return;
        }
        // The posted task may outlive the source, so it captures no this, only a weak pointer that
        // expires along with alive_.
        const std::weak_ptr<int> alive = alive_;
        queue_.post([alive, job = std::move(job), bytes = std::move(bytes)]() mutable {
            if (alive.lock()) job.second(job.first, std::move(bytes));
        });
    }
}

}  // namespace velk
