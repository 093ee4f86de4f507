#pragma once

#include <string>
#include <unordered_map>
#include <vector>

namespace velk {

// Decides which newly found path continues which vanished path of a folder,
// so that a library row follows its file when it is moved or renamed.
namespace MovePairing {

// Key (the content fingerprint) to relative paths.
using PathGroups = std::unordered_map<std::string, std::vector<std::string>>;

// New relative path to the vanished relative path it continues. Pairs form
// only within one key: a new path first takes a vanished path with the same
// file name, then the leftovers on both sides pair one to one in sorted
// order. Paths sort by Unicode scalar values after canonical composition
// (NFC), and file names match after composition too. No path occurs twice.
std::unordered_map<std::string, std::string> pair(const PathGroups& vanished, const PathGroups& newPaths);

}  // namespace MovePairing

}  // namespace velk
