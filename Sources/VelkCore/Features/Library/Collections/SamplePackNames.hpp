#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace velk {

// The naming rules of sample packs: safe path components, names some file
// systems reserve, free folder names, and names unique within one folder
// whatever their letter case and Unicode composition.
struct SamplePackNames {
    // CON, PRN, AUX, NUL, COM1 ... COM9, LPT1 ... LPT9.
    static const std::unordered_set<std::string>& reservedNames();

    // One safe path component: control and format characters and / \ : * ?
    // " < > | become "-", leading dots and trailing dots and spaces go, a
    // reserved base name gains "_", the whole is cut to a length every file
    // system takes; "Untitled" when nothing is left.
    static std::string sanitizeComponent(std::string_view text);
    // The same, reusing the text's own storage.
    static std::string sanitizeComponent(std::string&& text);

    // `name` when nothing (not even a dangling link) is at folder/name, else
    // the first free "name N" for N = 2, 3, ...
    static std::string availableFolderName(const std::string& name, const std::filesystem::path& folder);

    // The keys of the names taken in one folder, kept in one block of text
    // with an open-addressed table over it: no allocation per name.
    class KeySet {
    public:
        void reserve(std::size_t count);
        std::size_t size() const { return size_; }
        bool contains(std::string_view key) const;
        // Takes the key; false when it was taken already. `at` is its slot.
        bool insert(std::string_view key, std::size_t* at = nullptr);
        // Room for one more key without moving any slot.
        void makeRoom() { if ((size_ + 1) * 4 > slots_.size() * 3) grow(std::max<std::size_t>(16, slots_.size() * 2)); }
        // The number a taken stem's numbered names go on from (2 at first).
        std::uint32_t& nextNumber(std::size_t at) { return slots_[at].next; }

    private:
        struct Slot {
            std::uint64_t hash = 0;
            std::size_t offset = 0;
            std::uint32_t length = 0;
            std::uint32_t next = 0;  // 0: free slot
        };
        std::size_t find(std::string_view key, std::uint64_t hash) const;
        void grow(std::size_t slots);

        std::vector<Slot> slots_;
        std::string text_;
        std::size_t size_ = 0;
    };

    // Hands out names unique in one folder.
    struct Allocator {
        KeySet used;  // keys of the names taken

        // NFC, then case folded (the same in every locale).
        static std::string key(std::string_view name);
        // The same, appended to `out`.
        static void appendKey(std::string_view name, std::string& out);

        void reserve(std::string_view name);
        void reserve(const std::vector<std::string>& names);
        // The sanitised stem (with "." and the extension when given), or
        // "stem N" for the first N from 2 whose key is free; marked taken.
        std::string allocate(std::string_view stem, const std::optional<std::string>& extension = std::nullopt);
        std::string allocate(std::string&& stem, const std::optional<std::string>& extension = std::nullopt);
        std::string allocate(const char* stem, const std::optional<std::string>& extension = std::nullopt) {
            return allocate(std::string_view(stem), extension);
        }

    private:
        std::string allocateClean(std::string candidate, const std::optional<std::string>& extension);

        std::string scratch_;
    };
};

}  // namespace velk
