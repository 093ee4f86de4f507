/*
 * Checks that error texts quote their paths in a form the redactor can remove whole. quotedPath
 * and technicalDescription build the text, and PrivacyRedactor::redact is then run over it, so the
 * two sides are held to the same quoting rule.
 */
#include <gtest/gtest.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include "VelkCore/Features/App/Diagnostics/PrivacyRedactor.hpp"
#include "VelkCore/Support/Text/TechnicalText.hpp"

namespace velk {
namespace {

TEST(TechnicalTextTest, QuotedPathsAreRemovedWholeByTheRedactor) {
    struct Case {
        const char* path;
        const char* quoted;
    };
    // Inside the quotes, a quote or line feed in the path becomes "?". Otherwise the redactor
    // would take it for the end of the path and leave the rest, such as "a b.wav", readable.
    const Case cases[] = {
        {"/home/ann/My Samples/Drum Loops/loop.wav", "\"/home/ann/My Samples/Drum Loops/loop.wav\""},
        {"/home/ann/say \"hi\"/a b.wav", "\"/home/ann/say ?hi?/a b.wav\""},
        {"/home/ann/two\nlines/x y", "\"/home/ann/two?lines/x y\""},
        {"~/Sound Folder/kit", "\"~/Sound Folder/kit\""},
    };
    for (const auto& c : cases) {
        const std::string quoted = quotedPath(c.path);
        EXPECT_EQ(quoted, c.quoted);
        EXPECT_EQ(PrivacyRedactor::redact("Could not open " + quoted + " today"), "Could not open \"<path>\" today")
            << c.path;
    }
}

TEST(TechnicalTextTest, FileSystemErrorsGiveTheirCodeAndQuotedPaths) {
    // The wording of the message belongs to the standard library, so the expected texts are built
    // from code.message() instead of a literal.
    const auto code = std::make_error_code(std::errc::no_such_file_or_directory);
    const std::filesystem::filesystem_error one("open", "/home/ann/My Samples/Drum Loops/loop.wav", code);
    const std::filesystem::filesystem_error two("copy", "/home/ann/A B/x.wav", "/home/ann/C D/y.wav", code);
    // A filesystem_error can carry no path, one or two; missing ones must add neither empty quotes
    // nor a trailing space.
    const std::filesystem::filesystem_error none("list", code);
    EXPECT_EQ(technicalDescription(one), code.message() + " \"/home/ann/My Samples/Drum Loops/loop.wav\"");
    EXPECT_EQ(technicalDescription(two), code.message() + " \"/home/ann/A B/x.wav\" \"/home/ann/C D/y.wav\"");
    EXPECT_EQ(technicalDescription(none), code.message());
    EXPECT_EQ(technicalDescription(std::runtime_error("plain words")), "plain words");

    // Each path has its own pair of quotes, so two paths with spaces give two placeholders and the
    // message stays.
    const std::string redacted = PrivacyRedactor::redact(technicalDescription(two));
    EXPECT_EQ(redacted, code.message() + " \"<path>\" \"<path>\"");
}

}  // namespace
}  // namespace velk
