#pragma once

#include <cstddef>
#include <string_view>
#include <vector>

namespace velk {

// Hand-written matchers for the two markup patterns the tag and place readers
// look for in iXML and XMP chunks. Chunk texts come from the user's files, so
// these run in one linear pass where a backtracking engine would take time
// growing with the cube of a crafted text's length. Each gives exactly the
// matches, leftmost first and not overlapping, that ICU gives for
//   elements:   <([A-Za-z0-9_:.\-]+)(?:\s[^>]*)?>\s*([^<>]{1,cap}?)\s*</\1>
//   attributes: ([A-Za-z0-9_:.\-]+)\s*=\s*"([^"<>]{1,cap})"
// with `\s` ICU's white space and caps counted in code points. The text is
// UTF-8; the views point into it.
namespace MarkupMatcher {

struct Match {
    std::string_view name;
    std::string_view value;

    bool operator==(const Match&) const = default;
};

std::vector<Match> elements(std::string_view text, std::size_t maxValueCodePoints);
std::vector<Match> attributes(std::string_view text, std::size_t maxValueCodePoints);

}  // namespace MarkupMatcher

}  // namespace velk
