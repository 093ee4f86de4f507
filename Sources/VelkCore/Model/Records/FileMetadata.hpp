#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

// Descriptive text an audio file carries about itself.
struct FileMetadata {
    std::string title;
    std::string description;
    std::vector<std::string> keywords;
    std::string category;
    std::string subcategory;
    std::string ucsID;
    std::string creator;
    std::string source;
    std::string originator;
    std::string date;

    bool isEmpty() const { return *this == FileMetadata{}; }

    // Fills every empty field from `other`; the first source to provide a field wins.
    void fill(const FileMetadata& other);

    // A free keyword text to a clean keyword list: at most 60 keywords of at
    // most 60 characters, duplicates (ignoring case) dropped.
    static std::vector<std::string> splitKeywords(std::string_view text);

    bool operator==(const FileMetadata&) const = default;
};

// Metadata read from file names that follow the Universal Category System
// pattern: CatID_Name_Creator[_Source].ext
namespace UCSName {

// Whether a text is a UCS category id: three or more capitals, one small
// letter, letters and digits, then optionally "-" and a suffix without "_".
bool isCatID(std::string_view text);
// Absent unless the name follows the pattern and has a non-empty title.
std::optional<FileMetadata> parse(std::string_view fileName);

}  // namespace UCSName

}  // namespace velk
