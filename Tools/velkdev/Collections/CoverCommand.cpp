/*
 * Makes a collection cover from one image and writes the full picture and its thumbnail as two
 * files, then reports the size of the cover and the byte counts of both.
 */
#include <nlohmann/json.hpp>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <stdexcept>

#include "Command.hpp"
#include "Options.hpp"
#include "VelkCore/Features/Library/Collections/CollectionCover.hpp"

namespace {

// An existing file is replaced. The one check at the end is enough: a failed open or write leaves
// the stream in a failed state, and the flush brings out errors of data still in the buffer.
void writeCoverFile(const std::filesystem::path& file, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    if (!out.flush()) throw std::runtime_error("Could not write " + file.string());
}

VELKDEV_COMMAND("cover", "IMAGE [--out DIR]",
                "a collection cover made from an image; writes cover.jpg and thumbnail.jpg to DIR (default: here)",
                [](const velkdev::Args& args) {
                    return velkdev::single([&] {
                        // This must come first, since args.begin() + 1 below is valid only when
                        // there is at least one argument.
                        if (args.empty()) throw std::runtime_error("An image file is needed.");
                        const velkdev::Options options(velkdev::Args(args.begin() + 1, args.end()), {}, {"--out"});
                        const double now = std::chrono::duration<double>(
                                               std::chrono::system_clock::now().time_since_epoch())
                                               .count();
                        // The cover is made before any file is opened, so an image that makes this
                        // throw leaves existing files untouched.
                        const velk::CollectionCover cover = velk::CollectionCover::make(args.front(), now);
                        // The folder is not created here, so a missing one makes the first write
                        // throw.
                        const std::filesystem::path folder = options.value("--out").value_or(".");
                        writeCoverFile(folder / "cover.jpg", cover.image);
                        writeCoverFile(folder / "thumbnail.jpg", cover.thumbnail);
                        return velkdev::Json{{"width", cover.width},
                                             {"height", cover.height},
                                             {"imageBytes", cover.image.size()},
                                             {"thumbnailBytes", cover.thumbnail.size()}};
                    });
                });

}  // namespace
