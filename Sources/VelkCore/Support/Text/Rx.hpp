#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace velk {

// A compiled regular expression with a fixed pattern from our own code.
// The engine backtracks: use it on short texts such as file names, never on
// texts read from a user's file.
class Rx {
public:
    enum Options : std::uint32_t {
        none = 0,
        caseInsensitive = 1u << 0,
        allowCommentsAndWhitespace = 1u << 1,
        ignoreMetacharacters = 1u << 2,
        dotMatchesLineSeparators = 1u << 3,
        anchorsMatchLines = 1u << 4,
        useUnixLineSeparators = 1u << 5,
        useUnicodeWordBoundaries = 1u << 6,
    };

    // Offsets and lengths in UTF-16 code units, as the matches are counted.
    struct Range {
        std::int64_t location = 0;
        std::int64_t length = 0;
        bool operator==(const Range&) const = default;
    };

    // A pattern that does not compile is a fault in our code: the program stops.
    explicit Rx(std::string_view pattern, std::uint32_t options = none);

    std::vector<Range> ranges(std::string_view text) const;
    bool hasMatch(std::string_view text) const;
    // Every match replaced by `replacement`, in which "$1" stands for group 1.
    std::string replacing(std::string_view text, std::string_view replacement) const;
    // For each match: the whole match, then each group ("" for a group that
    // took no part).
    std::vector<std::vector<std::string>> matches(std::string_view text) const;
    // Each whole match in order, as a view into `text` (which must be valid
    // UTF-8), without copying it.
    void forEachMatch(std::string_view text, const std::function<void(std::string_view)>& body) const;

    struct Compiled;

private:
    std::shared_ptr<const Compiled> regex;
};

}  // namespace velk
