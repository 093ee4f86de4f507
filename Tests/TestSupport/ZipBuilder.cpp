/*
 * Lays out a ZIP archive in one pass: each entry's local header and data go to the output while
 * its directory record gathers in a second string, which is then appended, followed by the end
 * record. Deliberate faults come from the entry's fields, while the offsets are measured from the
 * bytes really written.
 */
#include "TestSupport/ZipBuilder.hpp"

#include <array>

namespace velk::test {

namespace {

// Writes the low byte first: 0x04034b50 in 4 bytes comes out as 50 4B 03 04. Bits above the width
// are dropped.
void put(std::string& out, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
}

std::string unixExtraField(bool central) {
    std::string field;
    put(field, 0x5855, 2);
    // The length leaves out the 4 bytes of id and length: the whole field takes 16 bytes locally
    // and 12 centrally.
    put(field, central ? 8 : 12, 2);
    field.append(central ? 8 : 12, '\0');
    return field;
}

}  // namespace

std::uint32_t ZipBuilder::crc32(const std::string& data) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t i = 0; i < 256; ++i) {
            std::uint32_t c = i;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
            t[i] = c;
        }
        return t;
    }();
    // Starting from all ones makes leading zero bytes count; with the final inversion, empty data
    // gives 0 and "123456789" gives 0xCBF43926.
    std::uint32_t crc = 0xFFFFFFFFu;
    for (unsigned char byte : data) crc = table[(crc ^ byte) & 0xFF] ^ (crc >> 8);
    return crc ^ 0xFFFFFFFFu;
}

ZipBuilder& ZipBuilder::add(ZipEntry entry) {
    entries_.push_back(std::move(entry));
    return *this;
}

ZipBuilder& ZipBuilder::addFile(const std::string& name, const std::string& data) {
    return add(ZipEntry(name, data));
}

std::string ZipBuilder::bytes(const std::string& comment) const {
    std::string out, central;
    for (const auto& e : entries_) {
        // Taken before the local header is written, so it also counts the junk after earlier
        // entries.
        const auto offset = static_cast<std::uint32_t>(out.size());
        const std::uint32_t crc = crc32(e.data);
        const auto size = static_cast<std::uint32_t>(e.data.size());
        const std::uint16_t flags = static_cast<std::uint16_t>(e.extraFlags | (e.dataDescriptor ? 8 : 0));
        const std::string localExtra = e.unixExtra ? unixExtraField(false) : "";
        const std::string centralExtra = e.unixExtra ? unixExtraField(true) : "";

        put(out, 0x04034b50, 4);
        put(out, 20, 2);
        put(out, flags, 2);
        put(out, 0, 2);  // stored
        put(out, 0, 4);  // time and date
        // With a descriptor the real values follow the data; the central record holds them either
        // way.
        put(out, e.dataDescriptor ? 0 : crc, 4);
        put(out, e.dataDescriptor ? 0 : size, 4);
        put(out, e.dataDescriptor ? 0 : size, 4);
        // This is the length of name even when localName is written, so a localName of another
        // length would shift how all that follows is read.
        put(out, static_cast<std::uint32_t>(e.name.size()), 2);
        put(out, static_cast<std::uint32_t>(localExtra.size()), 2);
        out += e.localName.empty() ? e.name : e.localName;
        out += localExtra;
        out += e.data;
        if (e.dataDescriptor) {
            if (e.descriptorSignature) put(out, 0x08074b50, 4);
            put(out, crc, 4);
            put(out, size, 4);
            put(out, size, 4);
        }
        out += e.junkAfter;

        put(central, 0x02014b50, 4);
        put(central, 0x031E, 2);  // made by Unix
        put(central, 20, 2);
        put(central, flags, 2);
        put(central, 0, 2);
        put(central, 0, 4);
        put(central, crc, 4);
        put(central, size, 4);
        put(central, size, 4);
        put(central, static_cast<std::uint32_t>(e.name.size()), 2);
        put(central, static_cast<std::uint32_t>(centralExtra.size()), 2);
        put(central, 0, 2);  // comment
        put(central, 0, 2);  // disk
        put(central, 0, 2);  // internal attributes
        // The mode fills the high 16 bits: 0100644 is 0x81A4 and gives 0x81A40000.
        put(central, e.unixMode << 16, 4);
        put(central, offset, 4);
        central += e.name;
        central += centralExtra;
    }
    // Taken before central is appended, since the end record must point at the directory's start.
    const auto centralOffset = static_cast<std::uint32_t>(out.size());
    out += central;
    put(out, 0x06054b50, 4);
    put(out, 0, 2);
    put(out, 0, 2);
    put(out, static_cast<std::uint32_t>(entries_.size()), 2);
    put(out, static_cast<std::uint32_t>(entries_.size()), 2);
    put(out, static_cast<std::uint32_t>(central.size()), 4);
    put(out, centralOffset, 4);
    put(out, static_cast<std::uint32_t>(comment.size()), 2);
    out += comment;
    return out;
}

}  // namespace velk::test
