/*
 * Words the place where written files went, naming the first file's parent folder between curly
 * quotes.
 */
#include "VelkStudio/Coordination/Messages/WrittenPlace.hpp"

namespace velk::WrittenPlace {

std::string quotedFolder(const std::vector<std::filesystem::path>& files) {
    // front() on an empty vector is undefined.
    if (files.empty()) return {};
    return "\u201c" + files.front().parent_path().string() + "\u201d";
}

std::string whereSentence(const std::vector<std::filesystem::path>& files) {
    if (files.empty()) return {};
    return (files.size() == 1 ? "It is in " : "They are in ") + quotedFolder(files) + ".";
}

}  // namespace velk::WrittenPlace
