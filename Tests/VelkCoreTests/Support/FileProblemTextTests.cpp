#include <gtest/gtest.h>

#include <cerrno>
#include <string>

#include "VelkCore/Support/Files/FileProblemText.hpp"

namespace velk {
namespace {

// A reason stands inside another sentence ("Could not open x. <reason> The
// file was not changed."): one sentence of its own, never the system's text.
TEST(FileProblemText, ReasonsAreWholeSentencesInPlainWords) {
    struct Case {
        int code;
        const char* reason;
    };
    const Case cases[] = {{EACCES, "Tessmere is not allowed to read it."},
                          {ENOENT, "It is no longer there."},
                          {EISDIR, "It is a folder, not a file."},
                          {EIO, "The disk it is on could not be read."},
                          {EOVERFLOW, "It could not be read."}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        const std::string reason = FileProblemText::reading(c.code);
        EXPECT_EQ(reason, c.reason);
        EXPECT_EQ(reason.find("failed"), std::string::npos);
    }
}

}  // namespace
}  // namespace velk
