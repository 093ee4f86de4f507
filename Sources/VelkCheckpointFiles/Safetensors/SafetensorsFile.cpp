/*
 * Maps a safetensors file read-only and describes its tensors by pointers into the mapping,
 * without copying their bytes. The file is 8 bytes of header length, a JSON header, then the data.
 * open checks these in that order, then each tensor's type, shape and byte range, and last the
 * ranges against one another. The lookups find, tensor and floatTensor rely on those checks. A
 * tensor's data pointer holds only as long as something owns the mapping.
 */
#include "VelkCheckpointFiles/Safetensors/SafetensorsFile.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>
#include <sstream>
#include <utility>

#include <nlohmann/json.hpp>

#include "VelkCheckpointFiles/Files/MappingRelease.hpp"

namespace velk {

namespace {

// Read in both directions: open finds the type for a header's name, and messages find the name for
// a type. A new type needs a row here, a larger array count and a size in safetensorsTypeSize.
constexpr std::array<std::pair<SafetensorsType, std::string_view>, 10> typeNames{{
    {SafetensorsType::f64, "F64"},
    {SafetensorsType::f32, "F32"},
    {SafetensorsType::f16, "F16"},
    {SafetensorsType::bf16, "BF16"},
    {SafetensorsType::i64, "I64"},
    {SafetensorsType::i32, "I32"},
    {SafetensorsType::i16, "I16"},
    {SafetensorsType::i8, "I8"},
    {SafetensorsType::u8, "U8"},
    {SafetensorsType::boolean, "BOOL"},
}};

// The format's own bound on the header, well above any real checkpoint's.
constexpr std::uint64_t maxHeaderBytes = 100'000'000;

// Owns the mapped range. `base` starts as mmap's own failure value, so a mapping that was never
// made or that failed gives nothing back. A copy would unmap the range twice, so open shares one
// object through a shared_ptr.
struct Mapping {
    void* base = MAP_FAILED;
    std::size_t size = 0;
    ~Mapping() {
        if (base != MAP_FAILED) releaseMappingInParts(base, size);
    }
};

// Closes the descriptor when open ends, by return or by throw. The mapping stays valid without it.
struct Fd {
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

std::string inQuotes(std::string_view name) { return "\"" + std::string(name) + "\""; }

// A header is an object of tensor objects whose shapes and ranges are lists:
// three levels. Checked on the text before any parse, so a header of nested
// brackets costs one pass and no memory.
constexpr int maxHeaderDepth = 3;

// Counts open brackets outside strings. {"a":{"shape":[2,3]}} reaches depth 3 and passes, and one
// more bracket inside the list would make 4. It does not match the kinds of brackets, and stray
// closing ones can take the count below zero: the parse afterwards refuses such text.
bool shallowEnough(std::string_view text) {
    int depth = 0;
    bool inString = false;
    for (std::size_t i = 0; i < text.size(); ++i) {
        const char c = text[i];
        if (inString) {
            // Skips the escaped character, so that \" inside a name does not end the string and
            // let its brackets count.
            if (c == '\\') ++i;
            else if (c == '"') inString = false;
            continue;
        }
        if (c == '"') inString = true;
        else if ((c == '{' || c == '[') && ++depth > maxHeaderDepth) return false;
        else if (c == '}' || c == ']') --depth;
    }
    return true;
}

}  // namespace

std::string_view safetensorsTypeName(SafetensorsType type) {
    for (auto [value, name] : typeNames) {
        if (value == type) return name;
    }
    return "F32";
}

std::size_t safetensorsTypeSize(SafetensorsType type) {
    switch (type) {
    case SafetensorsType::f64:
    case SafetensorsType::i64: return 8;
    case SafetensorsType::f32:
    case SafetensorsType::i32: return 4;
    case SafetensorsType::f16:
    case SafetensorsType::bf16:
    case SafetensorsType::i16: return 2;
    case SafetensorsType::i8:
    case SafetensorsType::u8:
    case SafetensorsType::boolean: return 1;
    }
    return 1;
}

// A shape without extents is a scalar and counts as 1 element.
std::int64_t SafetensorsTensor::elementCount() const {
    std::int64_t count = 1;
    for (auto size : shape) count *= size;
    return count;
}

// Gives "[2, 3]" for two extents and "[]" for a scalar.
std::string safetensorsShapeText(const std::vector<std::int64_t>& shape) {
    std::ostringstream out;
    out << '[';
    for (std::size_t i = 0; i < shape.size(); ++i) out << (i ? ", " : "") << shape[i];
    out << ']';
    return out.str();
}

std::string SafetensorsFile::displayName() const { return path_.filename().string(); }

SafetensorsFile SafetensorsFile::open(const std::filesystem::path& path) {
    SafetensorsFile file;
    file.path_ = path;
    const std::string name = file.displayName();
    auto fail = [&](const std::string& why) -> SafetensorsError { return SafetensorsError(name + " " + why); };

    Fd fd;
    do {
        // Without blocking: a FIFO in the file's place is refused below, not waited for.
        fd.fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOFOLLOW);
    } while (fd.fd < 0 && errno == EINTR);
    if (fd.fd < 0) {
        if (errno == ENOENT) throw fail("is missing");
        if (errno == ELOOP) throw fail("is a link, not a file");
        throw fail("could not be opened: " + std::string(std::strerror(errno)));
    }
    struct stat info {};
    if (::fstat(fd.fd, &info) != 0) throw fail("could not be read: " + std::string(std::strerror(errno)));
    if (!S_ISREG(info.st_mode)) throw fail("is not a file");
    const auto size = static_cast<std::uint64_t>(info.st_size);
    // Also keeps the unsigned `size - 8` below from wrapping around.
    if (size < 8) throw fail("is too short to hold a safetensors header");

    // The owner exists before mmap is called, so each throw from here on unmaps the file as it
    // unwinds.
    auto mapping = std::make_shared<Mapping>();
    mapping->size = static_cast<std::size_t>(size);
    mapping->base = ::mmap(nullptr, mapping->size, PROT_READ, MAP_PRIVATE, fd.fd, 0);
    if (mapping->base == MAP_FAILED) throw fail("could not be mapped: " + std::string(std::strerror(errno)));
    const auto* bytes = static_cast<const std::byte*>(mapping->base);

    std::uint64_t headerBytes = 0;
    // The length is stored with its lowest byte first, so the bytes are taken from the last to the
    // first, whatever the machine's own byte order. The bytes 16, 1 and six zeros give 1 * 256 +
    // 16 = 272.
    for (int i = 7; i >= 0; --i) headerBytes = (headerBytes << 8) | std::to_integer<std::uint64_t>(bytes[i]);
    // Compared with `size - 8` rather than by adding 8 to the claimed length, a sum that could
    // wrap for a huge claim.
    if (headerBytes > maxHeaderBytes || headerBytes > size - 8) {
        throw fail("is cut short or not a safetensors file: its header claims " + std::to_string(headerBytes) +
                   " bytes of " + std::to_string(size - 8));
    }
    // A view straight into the mapping, with no terminating zero, so its length has to go along
    // with it.
    const std::string_view headerText(reinterpret_cast<const char*>(bytes + 8), headerBytes);
    if (!shallowEnough(headerText)) throw fail("has a header nested deeper than a safetensors header is");
    const auto header = nlohmann::json::parse(headerText, nullptr, false);
    if (header.is_discarded() || !header.is_object()) throw fail("has a header that is not a JSON object");

    // The header's data_offsets count from here, not from the start of the file.
    const std::byte* data = bytes + 8 + headerBytes;
    const std::uint64_t dataBytes = size - 8 - headerBytes;
    struct Range {
        std::uint64_t begin, end;
        std::size_t tensor;
    };
    // Tensors are noted by position, because a pointer into tensors_ would dangle once the vector
    // grows.
    std::vector<Range> ranges;
    // The parsed object holds each key once and in sorted order, so tensors_ ends up ordered by
    // name, not by place in the file.
    for (const auto& [key, entry] : header.items()) {
        if (key == "__metadata__") {
            if (!entry.is_object()) throw fail("has metadata that is not a JSON object");
            for (const auto& [field, value] : entry.items()) {
                if (!value.is_string()) throw fail("has metadata " + inQuotes(field) + " that is not text");
                file.metadata_[field] = value.get<std::string>();
            }
            continue;
        }
        // Named apart: clang 14 cannot capture a structured binding.
        auto bad = [&, tensorKey = key](const std::string& why) { return fail("gives tensor " + inQuotes(tensorKey) + " " + why); };
        if (!entry.is_object()) throw bad("no description");
        SafetensorsTensor tensor;
        tensor.name = key;
        auto dtype = entry.find("dtype");
        if (dtype == entry.end() || !dtype->is_string()) throw bad("no element type");
        bool known = false;
        for (auto [value, typeName] : typeNames) {
            if (typeName == dtype->get_ref<const std::string&>()) {
                tensor.type = value;
                known = true;
            }
        }
        if (!known) throw bad("the unknown element type " + inQuotes(dtype->get<std::string>()));
        auto shape = entry.find("shape");
        if (shape == entry.end() || !shape->is_array()) throw bad("no shape");
        // Starts at 1 so that an empty shape means one element.
        std::uint64_t count = 1;
        for (const auto& extent : *shape) {
            // Refuses negative sizes and ones like 2.0, since the parser stores neither as
            // unsigned.
            if (!extent.is_number_unsigned()) throw bad("a shape that is not a list of sizes");
            const auto value = extent.get<std::uint64_t>();
            // The first test lets the value be stored as std::int64_t below without changing, and
            // the second stops the product from wrapping to a small count that might match the
            // byte range.
            if (value > static_cast<std::uint64_t>(INT64_MAX) || __builtin_mul_overflow(count, value, &count)) {
                throw bad("a shape too large for any file");
            }
            tensor.shape.push_back(static_cast<std::int64_t>(value));
        }
        auto offsets = entry.find("data_offsets");
        if (offsets == entry.end() || !offsets->is_array() || offsets->size() != 2 ||
            !(*offsets)[0].is_number_unsigned() || !(*offsets)[1].is_number_unsigned()) {
            throw bad("no byte range");
        }
        const auto begin = (*offsets)[0].get<std::uint64_t>();
        const auto end = (*offsets)[1].get<std::uint64_t>();
        // A shape of [2, 3] in F32 needs 6 * 4 = 24 bytes, so offsets of 0 and 24 fit and 0 and 20
        // do not.
        std::uint64_t expected = 0;
        if (__builtin_mul_overflow(count, safetensorsTypeSize(tensor.type), &expected)) {
            throw bad("a shape too large for any file");
        }
        // Must come before the subtraction below, which is unsigned and would wrap. With the next
        // check it gives begin <= end <= dataBytes, so the tensor's whole range lies inside the
        // mapping.
        if (end < begin) throw bad("a byte range that ends before it begins");
        if (end > dataBytes) {
            throw fail("is cut short: tensor " + inQuotes(key) + " needs bytes up to " + std::to_string(end) +
                       " of the data but the file holds " + std::to_string(dataBytes));
        }
        if (end - begin != expected) {
            throw bad(std::to_string(end - begin) + " bytes, but its shape " +
                      safetensorsShapeText(tensor.shape) + " of " + std::string(safetensorsTypeName(tensor.type)) +
                      " needs " + std::to_string(expected));
        }
        tensor.data = data + begin;
        tensor.byteCount = static_cast<std::size_t>(expected);
        // Taken before the push_back, when the vector's size is still the position this tensor
        // will get.
        ranges.push_back(Range{begin, end, file.tensors_.size()});
        file.tensors_.push_back(std::move(tensor));
    }
    // Once sorted by start, comparing neighbours is enough: if none overlap, no two ranges further
    // apart do. After [0, 24) a range from 16 is refused and one from 24 passes, and so does one
    // from 32 that leaves a gap.
    std::sort(ranges.begin(), ranges.end(), [](const Range& a, const Range& b) { return a.begin < b.begin; });
    for (std::size_t i = 1; i < ranges.size(); ++i) {
        if (ranges[i].begin < ranges[i - 1].end) {
            throw fail("gives tensors " + inQuotes(file.tensors_[ranges[i - 1].tensor].name) + " and " +
                       inQuotes(file.tensors_[ranges[i].tensor].name) + " overlapping bytes");
        }
    }
    // Maps each name to a position in tensors_, filled in once the vector has its final contents.
    for (std::size_t i = 0; i < file.tensors_.size(); ++i) file.index_.emplace(file.tensors_[i].name, i);
    // Shares ownership with `mapping` while pointing at the bytes themselves. The range is
    // unmapped when the last owner goes.
    file.mapping_ = std::shared_ptr<const void>(mapping, mapping->base);
    return file;
}

// Null when there is no such tensor, for callers to whom that is no error. The pointer goes into
// tensors_, so it must not outlive this object.
const SafetensorsTensor* SafetensorsFile::find(std::string_view name) const {
    auto found = index_.find(name);
    return found == index_.end() ? nullptr : &tensors_[found->second];
}

const SafetensorsTensor& SafetensorsFile::tensor(std::string_view name) const {
    if (const auto* found = find(name)) return *found;
    throw SafetensorsError(displayName() + " has no tensor " + inQuotes(name));
}

// Checks presence, then type, then shape, so the message names the first thing wrong. The extents
// must agree in order too: [2, 3] is not [3, 2].
const SafetensorsTensor& SafetensorsFile::floatTensor(std::string_view name,
                                                      const std::vector<std::int64_t>& shape) const {
    const SafetensorsTensor& found = tensor(name);
    // F64 is refused along with the integer types: only the 32-bit and the two 16-bit float types
    // pass.
    if (found.type != SafetensorsType::f32 && found.type != SafetensorsType::f16 &&
        found.type != SafetensorsType::bf16) {
        throw SafetensorsError(displayName() + " holds tensor " + inQuotes(name) + " as " +
                               std::string(safetensorsTypeName(found.type)) + ", not as floats");
    }
    if (found.shape != shape) {
        throw SafetensorsError(displayName() + " holds tensor " + inQuotes(name) + " of shape " +
                               safetensorsShapeText(found.shape) + ", but the configuration asks for " +
                               safetensorsShapeText(shape));
    }
    return found;
}

}  // namespace velk
