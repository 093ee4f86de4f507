#pragma once

#include <filesystem>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <variant>
#include <vector>

namespace velk {

// The notice file of the software and material the program carries, read
// into sections of blocks, and written as the credits document (RTF, and an
// HTML twin for Qt, which reads no RTF). Made at build time; the running
// program only shows the result. Standard library only, so the build's
// generator compiles this file alone.
struct Acknowledgements {
    struct Paragraph {
        std::string text;
        bool operator==(const Paragraph&) const = default;
    };
    struct Preformatted {
        std::string text;
        bool operator==(const Preformatted&) const = default;
    };
    // The file names the section's notice covers; never shown.
    struct Files {
        std::vector<std::string> names;
        bool operator==(const Files&) const = default;
    };
    using Block = std::variant<Paragraph, Preformatted, Files>;

    struct Section {
        std::string title;  // empty for the opening text
        std::vector<Block> blocks;
        std::optional<std::string> build;  // kept only for the builds asked for
        bool operator==(const Section&) const = default;
    };

    // The whole sentence the user reads.
    class ParseError : public std::runtime_error {
    public:
        using std::runtime_error::runtime_error;
    };

    using Include = std::function<std::string(const std::string& name)>;

    std::string title;
    std::vector<Section> sections;

    bool operator==(const Acknowledgements&) const = default;

    // Includes are resolved in the notice's folder. An unreadable notice
    // throws std::filesystem::filesystem_error; an unreadable include, ParseError.
    static Acknowledgements load(const std::filesystem::path& file, const std::set<std::string>& builds);
    // `include` may throw anything; it becomes the ParseError naming the section.
    static Acknowledgements parse(const std::string& text, const std::set<std::string>& builds,
                                  const Include& include);

    std::set<std::string> coveredFiles() const;
    // The names no notice covers, in the given order with repeats; hidden
    // names and ".lproj" folders are never reported.
    std::vector<std::string> uncovered(const std::vector<std::string>& names) const;

    std::string rtf() const;
    std::string html() const;
};

}  // namespace velk
