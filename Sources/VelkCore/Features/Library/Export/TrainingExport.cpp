#include "VelkCore/Features/Library/Export/TrainingExport.hpp"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <sqlite3.h>

#include <bit>
#include <charconv>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <ctime>
#include <memory>
#include <span>
#include <stdexcept>
#include <system_error>

#include <tbb/task_group.h>

#include "VelkCore/Features/Audio/ML/Embedders/ClapEmbedder.hpp"
#include "VelkCore/Features/Library/Export/ShortFixedText.hpp"
#include "VelkCore/Model/Records/FieldRecording.hpp"
#include "VelkCore/Storage/SQLite/SQLiteDB.hpp"
#include "VelkCore/Storage/Store/LibraryStore.hpp"
#include "VelkCore/Support/Files/PosixError.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"
#include "VelkCore/Support/Text/UnicodeText.hpp"
#include "VelkCore/Support/Concurrency/HandOff.hpp"
#include "Vectors/csimd_vector.h"

namespace velk {

TrainingExportError TrainingExportError::cannotCreateFolder(const std::string& reason) {
    return TrainingExportError(Kind::cannotCreateFolder, "Could not create the export folder: " + reason);
}

TrainingExportError TrainingExportError::changedDuringExport() {
    return TrainingExportError(Kind::changedDuringExport,
                               "The library changed while exporting. Try again once indexing has finished.");
}

namespace TrainingExport {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view folderPrefix = "velk-training-export-";
constexpr int csvColumns = 10;
constexpr int maximumFolderAttempts = 10'000;

// Sounds with a current embedding outside sampler drives; binds the version tag.
// The width's look-up goes through the partial index of embedded sounds.
const std::string eligibleSQL =
    " FROM samples s JOIN roots r ON r.id = s.root_id WHERE s.status = 'ok' AND s.model_version = ?"
    " AND s.embedding IS NOT NULL AND r.transient = 0";
// The same for the pages, which read every row whole: the unary + keeps
// SQLite off the status and model indexes, so the table is walked in id
// order, each page read once, where an index costs a search of the table
// for every row it finds. A row without an embedding is left out by the
// page pass itself: tested in SQL, each row's kilobyte of blob was copied
// once for the test and again as the result.
const std::string eligibleInIDOrderSQL =
    " FROM samples s JOIN roots r ON r.id = s.root_id WHERE +s.status = 'ok' AND +s.model_version = ?"
    " AND r.transient = 0";
const std::string notFieldRecordingSQL = " AND NOT " + FieldRecording::sqlIs("s");
const std::string categorisedSQL = " AND COALESCE(s.category_manual, s.category) IS NOT NULL";

std::string exportedSQL(bool manualOnly) {
    std::string sql = eligibleSQL + notFieldRecordingSQL + categorisedSQL;
    if (manualOnly) sql += " AND s.category_manual IS NOT NULL";
    return sql;
}

// An open file that is closed on every path; close errors are ignored.
class OutputFile {
public:
    OutputFile() = default;
    ~OutputFile() { close(); }
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // False when the file cannot be made (it must not exist yet).
    bool create(const fs::path& path) {
        fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        return fd_ >= 0;
    }
    void write(std::string_view bytes) {
        while (!bytes.empty()) {
            const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
            if (n < 0) {
                if (errno == EINTR) continue;
                throw PosixError("write", errno);
            }
            bytes.remove_prefix(std::size_t(n));
        }
    }
    // Over bytes written before, at `offset`.
    void writeAt(std::string_view bytes, off_t offset) {
        while (!bytes.empty()) {
            const ssize_t n = ::pwrite(fd_, bytes.data(), bytes.size(), offset);
            if (n < 0) {
                if (errno == EINTR) continue;
                throw PosixError("write", errno);
            }
            bytes.remove_prefix(std::size_t(n));
            offset += n;
        }
    }
    void close() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }

private:
    int fd_ = -1;
};

// The classes every eligible sound falls in, one CASE in the page query;
// the page pass counts them as it goes, so no pass of its own reads every
// row's record for the totals.
enum RowClass : std::int64_t { fieldRecording, manualRow, automaticRow, uncategorized, rowClasses };

std::string rowClassSQL() {
    return "CASE WHEN " + FieldRecording::sqlIs("s") +
           " THEN 0 WHEN s.category_manual IS NOT NULL THEN 1 WHEN s.category IS NOT NULL THEN 2 ELSE 3 END";
}

Summary summaryOf(const std::int64_t (&counted)[rowClasses], bool manualOnly) {
    Summary summary;
    summary.manual = counted[manualRow];
    summary.rows = counted[manualRow] + (manualOnly ? 0 : counted[automaticRow]);
    summary.skippedFieldRecordings = counted[fieldRecording];
    summary.skippedUncategorized = counted[uncategorized];
    if (manualOnly) summary.skippedAutomatic = counted[automaticRow];
    summary.automatic = summary.rows - summary.manual;
    return summary;
}

std::int64_t dimensionOf(SQLiteDB& db, const std::string& tag, bool manualOnly) {
    const auto width = db.scalarInt("SELECT length(s.embedding) / 2" + exportedSQL(manualOnly) + " LIMIT 1", {tag});
    return width.value_or(defaultDimension);
}

// The floats as embeddings.npy holds them, little-endian ('<f4'); on a
// big-endian machine they are swapped where they lie.
std::string_view littleEndianBytes(std::span<float> values) {
    if constexpr (std::endian::native != std::endian::little) {
        for (float& value : values) value = std::bit_cast<float>(__builtin_bswap32(std::bit_cast<std::uint32_t>(value)));
    }
    return {reinterpret_cast<const char*>(values.data()), values.size() * sizeof(float)};
}

// The rows' bytes for the two files, gathered in chunks: each full chunk is
// written by a task while the rows after it fill the other, so the reading
// and the writing overlap and no more than two chunks are ever held.
class ChunkedOutput {
public:
    struct Chunk {
        // Room for a chunk's rows, never cleared: each row's values are
        // decoded over it.
        std::unique_ptr<float[]> matrix;
        std::size_t values = 0;
        std::string text;
        std::int64_t rows = 0;

        // The next row's values, `dimension` of them.
        float* nextRow() { return matrix.get() + values; }
    };

    ChunkedOutput(OutputFile& embeddings, OutputFile& labels, std::int64_t dimension)
        : embeddings_(embeddings), labels_(labels), dimension_(std::size_t(dimension)) {
        for (Chunk& chunk : chunks_) chunk.matrix = std::make_unique_for_overwrite<float[]>(chunkRows * dimension_);
    }
    // A failure elsewhere waits for the write under way; its own error, if
    // any, gives way to the one already going on.
    ~ChunkedOutput() {
        try {
            writing_.wait();
        } catch (const PosixError&) {
        }
    }
    ChunkedOutput(const ChunkedOutput&) = delete;
    ChunkedOutput& operator=(const ChunkedOutput&) = delete;

    Chunk& filling() { return chunks_[current_]; }
    // Counts the row whose values were decoded at `nextRow()` and hands the
    // chunk over once it holds enough rows.
    void rowAdded() {
        Chunk& chunk = chunks_[current_];
        chunk.values += dimension_;
        if (++chunk.rows == std::int64_t(chunkRows)) handOver();
    }
    // Writes what is left and waits for every write; throws a write's PosixError.
    void finish() {
        if (chunks_[current_].rows > 0) handOver();
        writing_.wait();
    }

private:
    // Small enough that a chunk's values are still in the core's cache
    // when the write copies them out (1,024 rows of 512 values spilled to
    // memory between the decoding and the write).
    static constexpr std::size_t chunkRows = 128;

    // The previous write ends first (throwing its error), so the files
    // take the chunks in order.
    void handOver() {
        writing_.wait();
        Chunk& full = chunks_[current_];
        writing_.run([this, &full] {
            embeddings_.write(littleEndianBytes({full.matrix.get(), full.values}));
            labels_.write(full.text);
            full.values = 0;
            full.text.clear();
            full.rows = 0;
        });
        current_ ^= 1;
    }

    OutputFile& embeddings_;
    OutputFile& labels_;
    std::size_t dimension_;
    Chunk chunks_[2];
    std::size_t current_ = 0;
    HandOff::Group<tbb::task_group> writing_;
};

// Most library text is ASCII, which is UTF-8 as it is: tested eight bytes
// at a time before the full check.
bool isASCII(std::string_view text) {
    std::size_t at = 0;
    for (; at + 8 <= text.size(); at += 8) {
        std::uint64_t word;
        std::memcpy(&word, text.data() + at, 8);
        if (word & 0x8080808080808080ULL) return false;
    }
    for (; at < text.size(); ++at)
        if (static_cast<unsigned char>(text[at]) >= 0x80) return false;
    return true;
}

// A text column; bytes that are not UTF-8 are repaired into `scratch`.
std::string_view rowText(Row& row, int column, std::string& scratch) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(row.stmt, column));
    const int count = sqlite3_column_bytes(row.stmt, column);
    if (!bytes || count <= 0) return {};
    const std::string_view text(bytes, std::size_t(count));
    if (isASCII(text) || UnicodeText::isValidUTF8(text)) return text;
    scratch = row.text(column);
    return scratch;
}

std::string pathText(const fs::path& folder) {
    std::string text = folder.native();
    while (text.size() > 1 && text.back() == '/') text.pop_back();
    return text;
}

// Every page of eligible sounds: the exported rows into the two files, every
// row into `counted`. An exported sound with an id above `lastID`, made
// after the export began, means the library changed under it; others made
// since are left out of the counts.
void writeRows(SQLiteDB& db, const std::string& tag, bool manualOnly, std::int64_t dimension, std::int64_t lastID,
               OutputFile& embeddings, OutputFile& labels, FileSystemCalls& calls,
               std::int64_t (&counted)[rowClasses]) {
    // The source and the category shown are made here from the two
    // category columns, and "model_version" is the bound tag every row
    // matched: columns SQLite need not copy for each row.
    const std::string pageSQL = "SELECT s.id, r.path, s.rel_path, s.name, s.category_manual, s.category, "
                                "s.category_conf, s.fingerprint, s.embedding, " +
                                rowClassSQL() + eligibleInIDOrderSQL + " AND s.id > ? ORDER BY s.id LIMIT ?";
    // The tag's text as a row's column reads it (repaired if it were not UTF-8).
    std::string versionText;
    db.forEach("SELECT ?", {tag}, [&](Row& row) { versionText = row.text(0); });
    ChunkedOutput output(embeddings, labels, dimension);
    std::string path;
    std::string longConfidence;
    std::string repaired[6];
    std::int64_t written = 0;
    std::int64_t cursor = 0;
    while (true) {
        std::int64_t inPage = 0;
        // One page whole under the connection's lock, released between pages.
        db.forEach(pageSQL, {tag, cursor, pageRows}, [&](Row& row) {
            cursor = row.int_(0);
            ++inPage;
            if (sqlite3_column_type(row.stmt, 8) == SQLITE_NULL) return;
            const std::int64_t rowClass = row.int_(9);
            const bool exported = rowClass == manualRow || (!manualOnly && rowClass == automaticRow);
            if (cursor > lastID) {
                if (exported) throw TrainingExportError::changedDuringExport();
                return;
            }
            ++counted[rowClass];
            if (!exported) return;
            ChunkedOutput::Chunk& chunk = output.filling();
            const auto* blob = sqlite3_column_blob(row.stmt, 8);
            const auto blobBytes = std::size_t(sqlite3_column_bytes(row.stmt, 8));
            if (std::int64_t(blobBytes / 2) != dimension) throw TrainingExportError::changedDuringExport();
            csimd_f16_to_f32(blob, chunk.nextRow(), std::int64_t(blobBytes / 2));

            // Views into the statement's own text where it is valid UTF-8,
            // so a page of rows asks for no memory of its own.
            const std::string_view root = rowText(row, 1, repaired[0]);
            const std::string_view relative = rowText(row, 2, repaired[1]);
            path.assign(root).append("/").append(relative);
            char number[24];
            const std::string_view rowNumber(number, std::to_chars(number, number + sizeof number, written).ptr);
            // "%.4f", written in place for the usual values.
            char confidenceDigits[24];
            std::string_view confidenceText;
            if (const auto confidence = row.optDouble(6)) {
                if (const char* end = ShortFixedText::write<4>(confidenceDigits, *confidence))
                    confidenceText = std::string_view(confidenceDigits, std::size_t(end - confidenceDigits));
                else
                    confidenceText = longConfidence = NumberText::fixed(*confidence, 4);
            }
            const bool manual = rowClass == manualRow;
            const std::string_view automaticCategory = rowText(row, 5, repaired[3]);
            const std::string_view fields[csvColumns] = {rowNumber,
                                                         path,
                                                         relative,
                                                         rowText(row, 3, repaired[2]),
                                                         manual ? rowText(row, 4, repaired[4]) : automaticCategory,
                                                         manual ? "manual" : "automatic",
                                                         automaticCategory,
                                                         confidenceText,
                                                         rowText(row, 7, repaired[5]),
                                                         versionText};
            appendCSVLine(chunk.text, fields);
            chunk.text += '\n';
            output.rowAdded();
            ++written;
        });
        if (inPage == 0) break;
        calls.step(Steps::betweenPages);
    }
    output.finish();
}

// The counting, the three files; the folder exists already.
Summary writeInto(const fs::path& folder, LibraryStore& store, bool manualOnly, double date, FileSystemCalls& calls) {
    SQLiteDB& db = store.writeConnection();
    // Taken once: the rows, "model_version" and "category_tag" all name the
    // same model even when a package is installed meanwhile.
    const std::string tag = ClapEmbedder::versionTag();
    const std::int64_t dimension = dimensionOf(db, tag, manualOnly);
    const std::int64_t lastID = db.scalarInt("SELECT COALESCE(MAX(id), 0) FROM samples").value_or(0);

    // Closed on every path, embeddings first.
    struct Outputs {
        OutputFile embeddings;
        OutputFile labels;
        ~Outputs() {
            embeddings.close();
            labels.close();
        }
    } outputs;
    OutputFile& embeddings = outputs.embeddings;
    OutputFile& labels = outputs.labels;
    bool created = false;
    try {
        calls.step(Steps::createFiles);
        created = embeddings.create(folder / embeddingsFile) && labels.create(folder / labelsFile);
    } catch (const PosixError&) {
        created = false;
    }
    if (!created) throw TrainingExportError::cannotCreateFolder("cannot create files in " + pathText(folder));

    // The header names the row count, known once the rows are written: its
    // place is kept, as long for any count (the shape is padded to 128 bytes
    // for any 64-bit row count and width), and it is written there last.
    const std::size_t headerBytes = npyHeader(0, dimension).size();
    embeddings.write(std::string(headerBytes, ' '));
    std::string header;
    static constexpr std::string_view columns[csvColumns] = {
        "row", "path", "relative_path", "name", "category", "source", "automatic_category", "automatic_confidence",
        "fingerprint", "model_version"};
    appendCSVLine(header, columns);
    header += '\n';
    labels.write(header);

    std::int64_t counted[rowClasses] = {};
    writeRows(db, tag, manualOnly, dimension, lastID, embeddings, labels, calls, counted);
    Summary summary = summaryOf(counted, manualOnly);
    summary.folder = folder;
    const std::string npy = npyHeader(summary.rows, dimension);
    if (npy.size() != headerBytes) throw std::length_error("The embeddings header outgrew its place.");
    embeddings.writeAt(npy, 0);

    calls.step(Steps::metadata);
    OutputFile meta;
    if (!meta.create(folder / metadataFile)) throw PosixError("open", errno);
    meta.write(metadata(summary, dimension, manualOnly, date, tag));
    return summary;
}

std::string localStamp(double date) {
    const std::time_t seconds = static_cast<std::time_t>(std::floor(date));
    std::tm parts{};
    tzset();  // localtime_r alone may keep the zone it saw first
    localtime_r(&seconds, &parts);
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d-%02d%02d", parts.tm_year + 1900, parts.tm_mon + 1,
                  parts.tm_mday, parts.tm_hour, parts.tm_min);
    return buffer;
}

}  // namespace

fs::path makeFolder(const fs::path& in, double date) {
    const std::string base = std::string(folderPrefix) + localStamp(date);
    for (int attempt = 1; attempt <= maximumFolderAttempts; ++attempt) {
        const fs::path candidate = in / (attempt == 1 ? base : base + "-" + std::to_string(attempt));
        struct stat facts {};
        if (::lstat(candidate.c_str(), &facts) == 0) continue;
        if (::mkdir(candidate.c_str(), 0777) == 0) return candidate;
        if (errno != EEXIST) throw TrainingExportError::cannotCreateFolder(std::system_category().message(errno));
    }
    throw TrainingExportError::cannotCreateFolder(std::system_category().message(EEXIST));
}

Summary write(LibraryStore& store, const fs::path& into, bool manualOnly, double date, FileSystemCalls& calls) {
    const fs::path folder = makeFolder(into, date);
    // A failed export leaves nothing behind; its error goes on as it was.
    struct RemovedUnlessDone {
        const fs::path& folder;
        bool done = false;
        ~RemovedUnlessDone() {
            std::error_code ignored;
            if (!done) fs::remove_all(folder, ignored);
        }
    } cleanup{folder};
    Summary summary = writeInto(folder, store, manualOnly, date, calls);
    cleanup.done = true;
    return summary;
}

}  // namespace TrainingExport

}  // namespace velk
