// The three file formats of the training export, written by hand: the NPY
// preamble, CSV quoting, and metadata.json's exact layout (which no JSON
// printer here produces: " : " separators and "\/" for every "/").
#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstring>
#include <ctime>
#include <string>

#include "VelkCore/Features/Audio/ML/Categories/CategoryPrompts.hpp"
#include "VelkCore/Features/Audio/ML/Categories/LibraryCategorizer.hpp"
#include "VelkCore/Features/Library/Export/TrainingExport.hpp"
#include "VelkCore/Model/Vocabulary/SoundCategories.hpp"

namespace velk::TrainingExport {

namespace {

constexpr std::size_t npyAlignment = 64;
// The sum is 6 bytes of magic, 2 of version and 2 of header length; these come before the
// dictionary and count towards the alignment.
constexpr std::size_t npyFixedBytes = 10;  // magic, version, header length

// The longest 64-bit value, the lowest one, takes 20 characters with its sign, so the buffer
// cannot overflow and the error code of to_chars needs no check.
void appendInteger(std::string& out, std::int64_t value) {
    char buffer[24];
    const auto end = std::to_chars(buffer, buffer + sizeof buffer, value).ptr;
    out.append(buffer, end);
}

void appendJSONString(std::string& out, std::string_view text) {
    out += '"';
    for (const char c : text) {
        switch (c) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '/': out += "\\/"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            default:
                if (static_cast<unsigned char>(c) < 0x20) {
                    static constexpr char hex[] = "0123456789abcdef";
                    out += "\\u00";
                    out += hex[(c >> 4) & 0xF];
                    out += hex[c & 0xF];
                } else {
                    out += c;
                }
        }
    }
    out += '"';
}

// Members and array elements of one level, in the layout metadata.json keeps.
class JSONObjectWriter {
public:
    // The brace is written at construction, so a nested writer has to be created right after the
    // outer writer's key(), with a depth one higher. Both append to the same string, and the outer
    // one must wait until the inner is closed.
    explicit JSONObjectWriter(std::string& out, int depth) : out_(out), depth_(depth) { out_ += "{"; }

    // Leaves the member open after the separator: the caller must append exactly one value before
    // the next key.
    void key(std::string_view name) {
        separate();
        appendJSONString(out_, name);
        out_ += " : ";
    }
    void integer(std::string_view name, std::int64_t value) {
        key(name);
        appendInteger(out_, value);
    }
    void text(std::string_view name, std::string_view value) {
        key(name);
        appendJSONString(out_, value);
    }
    void boolean(std::string_view name, bool value) {
        key(name);
        out_ += value ? "true" : "false";
    }
    // Elements sit one level deeper than their key: at depth 0 the key has 2 blanks, the elements
    // 4 and the closing bracket 2 again. An empty list still puts its brackets on separate lines.
    void texts(std::string_view name, const std::vector<std::string>& values) {
        key(name);
        out_ += "[";
        for (std::size_t i = 0; i < values.size(); ++i) {
            out_ += i == 0 ? "\n" : ",\n";
            indent(depth_ + 2);
            appendJSONString(out_, values[i]);
        }
        out_ += "\n";
        indent(depth_ + 1);
        out_ += "]";
    }
    // Has to be called by hand, since no destructor writes the brace. Nothing may be added through
    // this writer afterwards.
    void close() {
        out_ += "\n";
        indent(depth_);
        out_ += "}";
    }

private:
    // The comma goes before a member and not after it, so the last one needs no special case. The
    // flag belongs to one writer, so members of a nested object do not disturb the outer commas.
    void separate() {
        out_ += first_ ? "\n" : ",\n";
        first_ = false;
        indent(depth_ + 1);
    }
    void indent(int depth) { out_.append(std::size_t(depth) * 2, ' '); }

    std::string& out_;
    int depth_;
    bool first_ = true;
};

std::string twoDigits(int value) {
    std::string out(2, '0');
    out[0] = char('0' + value / 10 % 10);
    out[1] = char('0' + value % 10);
    return out;
}

// "2025-03-04T08:15:00Z".
std::string internetDateUTC(double date) {
    // A plain cast cuts towards zero, which would move times before 1970 forward: -0.5 has to
    // become -1, giving 23:59:59 of the day before, and not 0.
    const std::time_t seconds = static_cast<std::time_t>(std::floor(date));
    std::tm parts{};
    gmtime_r(&seconds, &parts);
    std::string out;
    appendInteger(out, parts.tm_year + 1900);
    out += "-" + twoDigits(parts.tm_mon + 1) + "-" + twoDigits(parts.tm_mday) + "T" + twoDigits(parts.tm_hour) + ":" +
           twoDigits(parts.tm_min) + ":" + twoDigits(parts.tm_sec) + "Z";
    return out;
}

}  // namespace

// For 3 rows and 512 columns the dictionary has 61 bytes, so 10 + 61 + 1 = 72 unpadded. That takes
// 56 blanks, a header length of 118 and a preamble of 128 bytes.
std::string npyHeader(std::int64_t rows, std::int64_t columns) {
    std::string dictionary = "{'descr': '<f4', 'fortran_order': False, 'shape': (";
    appendInteger(dictionary, rows);
    dictionary += ", ";
    appendInteger(dictionary, columns);
    dictionary += "), }";
    // Blanks and a line feed so the data starts on a 64-byte boundary.
    const std::size_t unpadded = npyFixedBytes + dictionary.size() + 1;
    // The outer remainder turns a padding of 64 into 0 when the length is already a multiple of
    // 64.
    const std::size_t blanks = (npyAlignment - unpadded % npyAlignment) % npyAlignment;
    const std::size_t headerLength = dictionary.size() + blanks + 1;
    std::string out = "\x93NUMPY";
    out += char(1);
    out += char(0);
    // The length is stored low byte first and leaves out the ten fixed bytes: 118 is written as
    // 0x76, 0x00.
    out += char(headerLength & 0xFF);
    out += char((headerLength >> 8) & 0xFF);
    out += dictionary;
    out.append(blanks, ' ');
    out += '\n';
    return out;
}

namespace {

// Eight bytes at a time: a byte equal to one of the four is a zero byte of
// the word XOR that byte repeated, which the usual borrow test finds; the
// last word overlaps the one before it. (find_first_of looked each byte up
// with a call of its own, and a byte loop was still most of a training
// export's text work.)
bool csvFieldNeedsQuotes(std::string_view field) {
    const auto special = [](char c) { return c == ',' || c == '"' || c == '\r' || c == '\n'; };
    if (field.size() < 8) return std::any_of(field.begin(), field.end(), special);
    const auto hasSpecial = [](const char* at) {
        constexpr std::uint64_t ones = 0x0101010101010101ULL;
        constexpr std::uint64_t highs = 0x8080808080808080ULL;
        std::uint64_t word;
        std::memcpy(&word, at, 8);
        const auto has = [&](unsigned char c) {
            const std::uint64_t x = word ^ (ones * c);
            // For a comma the XOR gives 0x00; subtracting 1 borrows to 0xFF, and the high bit
            // survives the mask. A borrow can also mark a byte above a real match, which does no
            // harm because only the presence of a match is asked for.
            return ((x - ones) & ~x & highs) != 0;
        };
        return has(',') || has('"') || has('\r') || has('\n');
    };
    for (std::size_t at = 0; at + 8 <= field.size(); at += 8)
        if (hasSpecial(field.data() + at)) return true;
    // A 13-byte field has bytes 0 to 7 checked in the loop and bytes 5 to 12 here; a 16-byte field
    // is finished by the loop. The early return for short fields keeps this start from falling
    // before the data.
    return field.size() % 8 != 0 && hasSpecial(field.data() + field.size() - 8);
}

}  // namespace

// Appends no line end, so the caller has to supply it. A quote inside a field is doubled: a"b
// becomes "a""b".
void appendCSVLine(std::string& out, std::span<const std::string_view> fields) {
    for (std::size_t i = 0; i < fields.size(); ++i) {
        if (i > 0) out += ',';
        const std::string_view field = fields[i];
        if (!csvFieldNeedsQuotes(field)) {
            out += field;
            continue;
        }
        out += '"';
        for (const char c : field) {
            if (c == '"') out += '"';
            out += c;
        }
        out += '"';
    }
}

std::string csvLine(const std::vector<std::string>& fields) {
    std::vector<std::string_view> views(fields.begin(), fields.end());
    std::string out;
    appendCSVLine(out, views);
    return out;
}

// Members come out in the order of the calls, which is alphabetical by key; the writer does not
// sort, so a new member has to be added at its place.
std::string metadata(const Summary& summary, std::int64_t dimension, bool manualOnly, double date,
                     const std::string& versionTag) {
    std::string out;
    JSONObjectWriter root(out, 0);
    root.integer("automatic_rows", summary.automatic);
    root.texts("categories", SoundCategories::names());
    // The automatic labels came from these texts, so whoever trains on them
    // knows what the categories were asked as.
    const std::string classifier = LibraryCategorizer::classifierVersion(versionTag);
    if (classifier == CategoryPrompts::version) {
        root.key("category_prompts");
        JSONObjectWriter prompts(out, 1);
        for (const auto& [category, texts] : CategoryPrompts::all()) prompts.texts(category, texts);
        prompts.close();
    }
    root.text("category_tag", versionTag + "/" + std::string(SoundCategories::version) + "/" + classifier);
    root.integer("embedding_dimension", dimension);
    root.text("exported_at", internetDateUTC(date));
    root.key("files");
    JSONObjectWriter files(out, 1);
    files.text(embeddingsFile, "float32 little-endian, rows x embedding_dimension, numpy.load");
    files.text(labelsFile, "one row per embedding, same order");
    files.close();
    root.boolean("manual_labels_only", manualOnly);
    root.integer("manual_rows", summary.manual);
    root.text("model_version", versionTag);
    root.integer("rows", summary.rows);
    root.integer("skipped_automatic", summary.skippedAutomatic);
    root.integer("skipped_field_recordings", summary.skippedFieldRecordings);
    root.integer("skipped_uncategorised", summary.skippedUncategorized);
    root.close();
    return out;
}

}  // namespace velk::TrainingExport
