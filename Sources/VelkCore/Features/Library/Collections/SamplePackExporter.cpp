/*
 * Builds a sample pack on disk from a plan and reports what went into it. exportPack makes the
 * staging folder, hands it to PackWriter and renames the result into place. PackWriter goes item
 * by item and format by format, copying or converting each file, and collects written files, skips
 * and cover lines that later feed both the readme and the report. A problem with one file becomes
 * a skip and the pack goes on; a cancellation or a cover, readme or folder failure ends it, and
 * the staging folder is then removed.
 */
#include "VelkCore/Features/Library/Collections/SamplePackExporter.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>
#include <unordered_set>
#include <variant>

#include "VelkCore/Features/Library/Collections/SamplePackManifest.hpp"
#include "VelkCore/Features/Library/Collections/SamplePackNames.hpp"
#include "VelkCore/Features/Library/Export/ExportFormat.hpp"
#include "VelkCore/Features/Library/Export/SampleExporter.hpp"
#include "VelkCore/Features/Music/Trim/TrimExporter.hpp"
#include "VelkCore/Support/Files/FileBytes.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk {

namespace fs = std::filesystem;

SamplePackError SamplePackError::destinationUnwritable(const std::string& detail) {
    return {Case::destinationUnwritable, detail,
            "The pack could not be written: " + detail + ". Nothing in your library was changed."};
}

SamplePackError SamplePackError::readmeFailed(const std::string& detail) {
    return {Case::readmeFailed, detail,
            "The pack could not be written: its readme could not be saved: " + detail +
                ". Nothing in your library was changed."};
}

SamplePackError SamplePackError::partialLeftBehind(const std::string& folderName) {
    return {Case::partialLeftBehind, folderName,
            "The pack could not be written, and the hidden folder \u201C" + folderName +
                "\u201D could not be removed. You can delete it yourself; nothing in your library was changed."};
}

SamplePackError SamplePackError::noAudio() {
    return {Case::noAudio, "",
            "The pack was not made because there was no audio to write. Your library files are unchanged."};
}

namespace SamplePackExporter {

namespace {

// Final names tried before the rename gives up: "Name", "Name 2", ...
constexpr int packNameAttempts = 10'000;

// Why one file of one format was left out; the text is the skip reason.
class PackFileSkip : public Error {
public:
    using Error::Error;
    static PackFileSkip eightBit() { return PackFileSkip("an 8-bit file cannot be written in this format"); }
    static PackFileSkip tooManyChannels() { return PackFileSkip("this format holds at most 8 channels"); }
};

// A FLAC stream has room for at most eight channels, so writeConverted turns wider files away
// before it starts to encode.
constexpr int flacChannelLimit = 8;

std::string systemText(int code) { return std::system_category().message(code); }

// The link itself is examined, not its target, so a dangling link still counts as something there.
bool somethingAt(const fs::path& path) {
    std::error_code ec;
    return fs::exists(fs::symlink_status(path, ec));
}

// One written file, for the readme and the counts.
struct Written {
    // Points into the plan's items, which must stay in place for as long as the written files are
    // listed.
    const SamplePackItem* item;
    // Position in the plan's formats, and also in the readme's sections, which are made in the
    // same order.
    std::size_t formatIndex;
    std::string relativePath;
    // Empty when the source was copied for the original format; otherwise the format the file
    // really has, which can be below the one asked for.
    std::optional<ResolvedAudioFormat> resolved;
    AudioSourceFormat source;
    // Set only when a lossy source was copied as it is, so the readme can name its container
    // instead of a bit depth.
    std::optional<AudioContainer> copiedLossy;
};

// Holds references to locals of writeItem, so it is valid only during one pass of the format loop.
struct ItemContext {
    const SamplePackItem& item;
    const AudioSourceFormat& source;
    const fs::path& folder;  // the format folder, with the sub-collection's
    std::string relativeFolder;  // "" or the sub-collection folder and "/"
};

// Runs for each item, so the folder often exists already; create_directories does not treat that
// as an error. A failure costs this one file, not the pack.
void makeFolder(const fs::path& folder, FileSystemCalls& calls) {
    calls.step(Steps::formatFolder);
    std::error_code ec;
    fs::create_directories(folder, ec);
    if (ec) throw PackFileSkip(ec.message());
}

// The untouched source under `fileName`; a failed copy leaves nothing behind.
void copySource(const ItemContext& context, const std::string& fileName, FileSystemCalls& calls) {
    // The list holds a single file, so the first failure reported is the one for this file.
    const auto report = SampleExporter::copy(std::vector<SampleExporter::CopyItem>{{context.item.sample.url(), fileName}},
                                             context.folder, calls, SampleExporter::Flush::never);
    if (!report.failures.empty()) throw PackFileSkip(report.failures.front().message);
}

// A system error becomes a skip with the system's own wording. Other errors pass through to
// writeItem, which sorts them into skips and cancellation.
void convert(const ItemContext& context, const ExportFormat& format, const std::string& fileName,
             FileSystemCalls& calls) {
    calls.step(Steps::convert);
    try {
        TrimExporter::write(context.item.sample.url(), context.item.trim, format, context.folder / fileName,
                            std::nullopt, std::nullopt, false, DenoiseSource::standard(), calls);
    } catch (const PosixError& error) {
        throw PackFileSkip(systemText(error.code()));
    }
}

// Original format: copied unchanged, or the trimmed region as WAV.
Written writeOriginal(const ItemContext& context, std::size_t formatIndex, FileSystemCalls& calls) {
    const auto& item = context.item;
    const auto& source = context.source;
    const bool trimmed = item.trim.has_value();
    // A copy keeps the source's extension. A trimmed region is newly encoded as WAV, so it is
    // named "wav" whatever the source was; a source without an extension gets "wav" too.
    const std::string extension = !trimmed && !item.sourceExtension().empty() ? item.sourceExtension() : "wav";
    const std::string fileName = item.fileNameStem + "." + extension;
    // Filled in before the file exists, but it is recorded only if this function returns: a throw
    // below leaves no entry behind.
    Written written{&item, formatIndex, context.relativeFolder + fileName, std::nullopt, source, std::nullopt};
    if (!trimmed) {
        copySource(context, fileName, calls);
        if (source.isLossy) written.copiedLossy = source.container;
        return written;
    }
    ExportFormat format;
    format.sampleRate = source.sampleRate;
    // `depth` follows the choice made for format.bitDepth and the two must change together, since
    // the readme prints this number. A float source gives 32, a 24-bit one 24, and one whose depth
    // is unknown stays at 16.
    int depth = 16;
    if (source.isFloat) {
        format.bitDepth = ExportFormat::BitDepth::float32;
        depth = 32;
    } else if (source.bitDepth && *source.bitDepth < 16) {
        throw PackFileSkip::eightBit();
    } else if (source.bitDepth == 24) {
        format.bitDepth = ExportFormat::BitDepth::int24;
        depth = 24;
    } else {
        format.bitDepth = ExportFormat::BitDepth::int16;
    }
    convert(context, format, fileName, calls);
    // The depth actually written, so the readme never names another.
    written.resolved = ResolvedAudioFormat{ExportContainer::wav, depth, source.isFloat, source.sampleRate, source.channels};
    return written;
}

// Each property has to match before the bytes are reused: a 24-bit 48000 Hz stereo WAV is copied
// for "wav-24-48000", but the same file with a trim is converted. An unknown depth, or a container
// that has no export counterpart, also means converting.
bool copiesUnchanged(const SamplePackItem& item, const AudioSourceFormat& source, const ResolvedAudioFormat& resolved) {
    const auto container = exportContainer(source.container);
    return container && *container == resolved.container && source.bitDepth && *source.bitDepth == resolved.bitDepth &&
           source.isFloat == resolved.isFloat && source.sampleRate == resolved.sampleRate &&
           source.channels == resolved.channels && !item.trim;
}

Written writeConverted(const ItemContext& context, const PackFormat& packFormat, std::size_t formatIndex,
                       FileSystemCalls& calls) {
    const auto& item = context.item;
    const auto& source = context.source;
    const ExportFormat target = packFormat.exportFormat();
    // The target is settled against the source first, and everything below, even the file
    // extension, goes by the settled values rather than by the format asked for.
    ResolvedAudioFormat resolved = source.resolved(target);
    const std::string fileName = item.fileNameStem + "." + std::string(fileExtension(resolved.container));
    Written written{&item, formatIndex, context.relativeFolder + fileName, resolved, source, std::nullopt};
    // Comes before the limits below, so a file that already matches is copied even when its depth
    // is under 16 bits; those limits concern only newly encoded files.
    if (copiesUnchanged(item, source, resolved)) {
        copySource(context, fileName, calls);
        return written;
    }
    if (resolved.bitDepth < 16) throw PackFileSkip::eightBit();
    if (resolved.container == ExportContainer::flac && resolved.channels > flacChannelLimit)
        throw PackFileSkip::tooManyChannels();
    ExportFormat format;
    format.container = resolved.container;
    format.sampleRate = resolved.sampleRate;
    if (resolved.isFloat) {
        format.bitDepth = ExportFormat::BitDepth::float32;
    } else if (resolved.bitDepth == 16) {
        format.bitDepth = ExportFormat::BitDepth::int16;
    } else {
        format.bitDepth = ExportFormat::BitDepth::int24;
        resolved.bitDepth = 24;  // a 20-bit source is written as 24-bit: say so
    }
    convert(context, format, fileName, calls);
    // `written` took its copy of `resolved` before the depth could be raised to 24, so it is
    // stored again here.
    written.resolved = resolved;
    return written;
}

// Tells whether a file came out below what its format asks for. In a "wav-24-48000" pack, a file
// written at 16-bit or at 44100 Hz counts, while a 32-bit float file at 48000 Hz does not. Files
// of the original format never count, and a source-rate format is judged by depth alone.
bool heldBack(const Written& written, const PackFormat& format) {
    if (!format.container || !written.resolved) return false;
    if (format.bitDepth && written.resolved->bitDepth < *format.bitDepth) return true;
    const auto* hertz = std::get_if<PackFormat::HertzRate>(&format.rate);
    return hertz && written.resolved->sampleRate < hertz->hz;
}

SamplePackManifest::FileLine fileLine(const Written& written) {
    const SampleRecord& sample = written.item->sample;
    SamplePackManifest::FileLine line;
    line.path = written.relativePath;
    if (written.resolved) {
        line.bitDepth = written.resolved->bitDepth;
        line.isFloat = written.resolved->isFloat;
        line.sampleRate = written.resolved->sampleRate;
        line.channels = written.resolved->channels;
        // Marks audio that was decoded from a lossy source and written again, so the readme can
        // add "(from ...)" after the depth.
        if (!written.copiedLossy && written.source.isLossy) line.fromLossy = written.source.container;
    } else {
        line.sampleRate = written.source.sampleRate;
        line.channels = written.source.channels;
    }
    // The length of the trim wins over the sample's duration, since only that region was written.
    line.seconds = written.item->trim ? written.item->trim->length() : sample.duration;
    // The first category present is used: the manual one, then the resolved one, then the plain
    // one.
    line.category = sample.categoryManual ? sample.categoryManual
                    : sample.resolvedCategory ? sample.resolvedCategory
                                              : sample.category;
    line.bpm = sample.effectiveBPM();
    line.key = sample.keyName;
    line.tags = sample.tags;
    line.lossyContainer = written.copiedLossy;
    return line;
}

// An empty function means the export cannot be cancelled. The exception unwinds to exportPack,
// which clears the staging folder.
void checkCancelled(const IsCancelled& isCancelled) {
    if (isCancelled && isCancelled()) throw CancellationError();
}

// Inner folders first; empty ones go. Links are never followed.
void pruneEmptyFolders(const fs::path& staging) {
    // Folders are gathered first and removed afterwards, so the tree does not change under the
    // iterator. The staging folder itself is not in the list and stays even when empty.
    std::vector<fs::path> folders;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(staging, ec), end; !ec && it != end; it.increment(ec)) {
        std::error_code statusError;
        const auto status = it->symlink_status(statusError);
        if (!statusError && fs::is_directory(status)) folders.push_back(it->path());
    }
    // A nested folder's path contains its parent's path plus more, so it is always longer. Sorting
    // by falling length empties "A/B" out of "A" before "A" itself is checked.
    std::stable_sort(folders.begin(), folders.end(), [](const fs::path& a, const fs::path& b) {
        return a.native().size() > b.native().size();
    });
    for (const auto& folder : folders) {
        std::error_code listError;
        // A folder that cannot be listed or removed is left where it is; that does not fail the
        // pack.
        if (fs::is_empty(folder, listError) && !listError) fs::remove(folder, listError);
    }
}

std::string readBack(const fs::path& file) {
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) throw PosixError("open", errno);
    std::string bytes;
    char block[64 * 1024];
    while (true) {
        const ssize_t n = ::read(fd, block, sizeof block);
        if (n < 0) {
            if (errno == EINTR) continue;
            // Saved before close, which may overwrite errno.
            const int code = errno;
            ::close(fd);
            throw PosixError("read", code);
        }
        if (n == 0) break;
        // A read may return fewer bytes than asked for, so only the `n` received are added and the
        // loop goes on until a read gives 0.
        bytes.append(block, std::size_t(n));
    }
    ::close(fd);
    return bytes;
}

void writeReadme(const fs::path& staging, const std::string& text, FileSystemCalls& calls) {
    const fs::path file = staging / "readme.txt";
    try {
        calls.step(Steps::readme);
        FileBytes::writeNew(file, text);
        calls.step(Steps::readmeReadBack);
        // The readme is compared byte for byte with the text meant for it. This error is not a
        // PosixError, so it passes the handler below with its own wording.
        if (readBack(file) != text) throw SamplePackError::readmeFailed("the file did not read back");
    } catch (const PosixError& error) {
        throw SamplePackError::readmeFailed(systemText(error.code()));
    }
}

// Carries the state of one export. It keeps references to exportPack's arguments and must not
// outlive that call, and run is meant to be called once, because the lists and counts are never
// reset.
struct PackWriter {
    PackWriter(const SamplePackPlan& plan, const fs::path& staging, const Progress& progress,
               const IsCancelled& isCancelled, FileSystemCalls& calls)
        : plan(plan), staging(staging), progress(progress), isCancelled(isCancelled), calls(calls) {}

    const SamplePackPlan& plan;
    const fs::path& staging;
    const Progress& progress;
    const IsCancelled& isCancelled;
    FileSystemCalls& calls;

    // One zero per format. The initializer reads `plan`, so `plan` has to stay declared above it:
    // members are initialized in order of declaration. The round brackets matter too, as braces
    // would make a list of two values.
    std::vector<std::int64_t> counts = std::vector<std::int64_t>(plan.formats.size(), 0);
    std::vector<SamplePackSkip> skips;
    // A set, so a sample written in three formats counts as one sample while adding three files.
    std::unordered_set<std::int64_t> writtenIDs;
    std::vector<Written> written;
    std::vector<SamplePackManifest::CoverLine> coverLines;

    void report(std::int64_t done, const std::string& name) const {
        if (progress) progress({done, std::int64_t(plan.items.size()), name});
    }

    void writeItem(const SamplePackItem& item) {
        const std::string& name = item.sample.name;
        const fs::path url = item.sample.url();
        std::error_code ec;
        // Here links are followed, so a link whose target is gone is reported as not found.
        if (!fs::exists(fs::status(url, ec))) {
            skips.push_back({name, "the file is not found"});
            return;
        }
        AudioSourceFormat source;
        try {
            // Read once and shared by all formats of the item. If it fails, the item gets a single
            // skip without a format instead of one per format.
            source = AudioSourceFormat::read(url);
        } catch (const AudioSourceFormatError&) {
            skips.push_back({name, "the file could not be read"});
            return;
        }
        bool taken = false;
        for (std::size_t index = 0; index < plan.formats.size(); ++index) {
            checkCancelled(isCancelled);
            const PackFormat& format = plan.formats[index];
            fs::path folder = staging / format.folderName();
            std::string relativeFolder;
            if (item.subCollection) {
                folder /= *item.subCollection;
                relativeFolder = *item.subCollection + "/";
            }
            try {
                makeFolder(folder, calls);
                const ItemContext context{item, source, folder, relativeFolder};
                // The write comes before any bookkeeping: if it throws, the file is in neither the
                // list, the ids nor the counts, and these stay in step with each other.
                written.push_back(format.isOriginal() ? writeOriginal(context, index, calls)
                                                      : writeConverted(context, format, index, calls));
                writtenIDs.insert(item.id());
                ++counts[index];
                taken = true;
            } catch (const PackFileSkip& skip) {
                // The skip carries its format, so the readme can say which version of the sample
                // is absent while the other formats are still tried.
                skips.push_back({name, skip.what(), format});
            } catch (const PosixError& error) {
                // A cancellation raised during a copy or conversion must end the export, so it is
                // rethrown ahead of the general handler, which would otherwise be the place to
                // turn errors into skips.
                skips.push_back({name, systemText(error.code()), format});
            } catch (const CancellationError&) {
                throw;
            } catch (const Error& error) {
                skips.push_back({name, error.what(), format});
            }
        }
        const bool listed = std::any_of(skips.begin(), skips.end(), [&](const auto& skip) { return skip.name == name; });
        // Each pass of the loop above either takes the item, adds a skip or throws, so this is for
        // an item that met no format at all.
        if (!taken && !listed) skips.push_back({name, "no format could hold it"});
    }

    // Nothing is caught here, so a cover that fails to save stops the pack, unlike a sample. The
    // line for the readme is added only once the image is written.
    void writeCover(const CollectionCover& cover, const fs::path& folder, const std::string& relativePath) {
        calls.step(Steps::cover);
        FileBytes::writeNew(folder / "cover.jpg", std::string(cover.image.begin(), cover.image.end()));
        coverLines.push_back({relativePath, cover.width, cover.height});
    }

    void writeCovers() {
        if (plan.cover) writeCover(*plan.cover, staging, "cover.jpg");
        for (const auto& sub : plan.subCollections) {
            if (sub.isEmpty() || !sub.cover) continue;
            // Sub-collections have a folder inside each format folder, so the cover is written
            // once per format: two formats give two files and two lines in the readme.
            for (const auto& format : plan.formats) {
                const fs::path folder = staging / format.folderName() / sub.folderName;
                // The folder may be absent if none of its samples could be written in this format.
                fs::create_directories(folder);
                writeCover(*sub.cover, folder, format.folderName() + "/" + sub.folderName + "/cover.jpg");
            }
        }
    }

    SamplePackManifest manifest() const {
        SamplePackManifest readme;
        readme.name = plan.name;
        readme.description = plan.description;
        readme.sampleCount = std::int64_t(writtenIDs.size());
        // The sections have to exist, in the plan's order, before the next line uses formatIndex
        // to reach into them.
        for (const auto& format : plan.formats) readme.formats.push_back({format, {}});
        for (const auto& file : written) readme.formats[file.formatIndex].files.push_back(fileLine(file));
        for (const auto& sub : plan.subCollections)
            if (sub.description) readme.subDescriptions.push_back({sub.name, *sub.description});
        readme.covers = coverLines;
        for (const auto& skip : skips) readme.skips.push_back({skip.name, skip.reason, skip.format});
        readme.emptySubCollections = plan.emptySubCollections();
        return readme;
    }

    SamplePackReport run() {
        const auto total = std::int64_t(plan.items.size());
        // Positions count from 1 and are reported before the work, so a report of 3 out of 10
        // means the third item is being written, not finished.
        for (std::int64_t position = 1; position <= total; ++position) {
            const auto& item = plan.items[std::size_t(position - 1)];
            checkCancelled(isCancelled);
            report(position, item.sample.name);
            writeItem(item);
        }
        checkCancelled(isCancelled);
        report(total, "");
        writeCovers();
        // Skips alone do not fail a pack, but one without a single audio file does, even if covers
        // were saved; those go with the staging folder.
        if (written.empty()) throw SamplePackError::noAudio();
        // Pruning waits for the covers, because a folder holding only a cover is not empty. The
        // readme follows last, when the skips, files and cover lines it lists are complete.
        pruneEmptyFolders(staging);
        writeReadme(staging, manifest().render(), calls);
        checkCancelled(isCancelled);

        SamplePackReport result;
        result.sampleCount = std::int64_t(writtenIDs.size());
        result.fileCount = std::int64_t(written.size());
        for (std::size_t index = 0; index < plan.formats.size(); ++index)
            result.formats.push_back({plan.formats[index], counts[index]});
        result.heldBack = std::count_if(written.begin(), written.end(), [&](const Written& file) {
            return heldBack(file, plan.formats[file.formatIndex]);
        });
        // The plan is enough to go by, since a pack cover that failed to save would have thrown
        // before this point.
        result.coverIncluded = plan.cover.has_value();
        result.descriptionIncluded = plan.description.has_value();
        result.skips = skips;
        result.emptySubCollections = plan.emptySubCollections();
        return result;
    }
};

// The staging folder under the first free name of the pack.
fs::path placePack(const fs::path& staging, const fs::path& destination, const std::string& planName,
                   FileSystemCalls& calls) {
    const std::string name = SamplePackNames::sanitizeComponent(planName);
    for (int attempt = 1; attempt <= packNameAttempts; ++attempt) {
        const fs::path target = destination / (attempt == 1 ? name : name + " " + std::to_string(attempt));
        try {
            // The move itself finds out whether a name is free, which leaves no gap between a
            // check and the rename. If "Kit" is taken, "Kit 2" is tried next.
            AtomicFileReplace::moveFolderNoReplace(staging, target, calls);
            return target;
        } catch (const PosixError& error) {
            // Only these two codes mean the name is in use; with another code a different number
            // would not help, so the search ends at once.
            if (error.code() != EEXIST && error.code() != ENOTEMPTY)
                throw SamplePackError::destinationUnwritable("the folder could not be renamed (" +
                                                             std::to_string(error.code()) + ")");
        }
    }
    throw SamplePackError::destinationUnwritable("the folder could not be renamed (" + std::to_string(EEXIST) + ")");
}

// "/Packs//" becomes "/Packs", while a lone "/" is kept by the size test.
fs::path withoutTrailingSlash(const fs::path& path) {
    std::string text = path.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

}  // namespace

SamplePackReport exportPack(const SamplePackPlan& plan, const fs::path& destinationFolder, const Progress& progress,
                            const IsCancelled& isCancelled, FileSystemCalls& calls) {
    const fs::path destination = withoutTrailingSlash(destinationFolder);
    std::error_code ec;
    if (!fs::is_directory(fs::status(destination, ec)))
        throw SamplePackError::destinationUnwritable("that folder no longer exists");

    // The leading dot hides the folder, and the random UUID keeps two exports of the same pack
    // apart.
    const std::string stagingName = "." + plan.rootFolderName + "." + randomUUIDString() + ".partial";
    const fs::path staging = destination / stagingName;
    try {
        calls.step(Steps::stagingFolder);
        // mkdir fails if the name exists, so success means the folder belongs to this run. It
        // stands outside the block below, whose cleanup therefore only ever removes a folder made
        // here.
        if (::mkdir(staging.c_str(), 0777) != 0) throw PosixError("mkdir", errno);
    } catch (const PosixError& error) {
        throw SamplePackError::destinationUnwritable(systemText(error.code()));
    }

    try {
        PackWriter writer(plan, staging, progress, isCancelled, calls);
        SamplePackReport report = writer.run();
        // Still inside the try: if no name can be had, the finished staging folder is removed like
        // an unfinished one.
        report.url = placePack(staging, destination, plan.name, calls);
        return report;
    } catch (...) {
        // Whatever stopped the pack, the staging folder goes; only when it
        // stays is the user told about it instead.
        try {
            calls.step(Steps::removeStaging);
            std::error_code removeError;
            // The error code is not looked at, because the check below judges by what is left on
            // disk.
            fs::remove_all(staging, removeError);
        } catch (const PosixError&) {
        }
        if (somethingAt(staging)) throw SamplePackError::partialLeftBehind(stagingName);
        // The inner try has ended by now, so this rethrows the exception that stopped the pack,
        // with its type unchanged.
        throw;
    }
}

}  // namespace SamplePackExporter

}  // namespace velk
