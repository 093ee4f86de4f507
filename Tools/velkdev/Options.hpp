#pragma once

// "--name value" and "--flag" arguments of the commands that take named
// options. Unknown names and missing values are errors. A name given twice
// keeps every value; `value` reads the last.

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <map>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "Command.hpp"
#include "VelkCore/Support/Text/NumberText.hpp"

namespace velkdev {

class Options {
public:
    Options(const Args& args, const std::set<std::string>& flagNames, const std::set<std::string>& valueNames) {
        for (std::size_t i = 0; i < args.size(); ++i) {
            const std::string& name = args[i];
            if (flagNames.contains(name)) {
                flags_.insert(name);
            } else if (valueNames.contains(name)) {
                if (i + 1 >= args.size()) throw std::runtime_error(name + " needs a value.");
                values_[name].push_back(args[++i]);
            } else {
                throw std::runtime_error("Unknown argument: " + name);
            }
        }
    }

    bool has(const std::string& name) const { return flags_.contains(name) || values_.contains(name); }
    std::optional<std::string> value(const std::string& name) const {
        auto found = values_.find(name);
        return found == values_.end() ? std::nullopt : std::optional<std::string>(found->second.back());
    }
    // Every value given for the name, in order.
    std::vector<std::string> values(const std::string& name) const {
        auto found = values_.find(name);
        return found == values_.end() ? std::vector<std::string>{} : found->second;
    }
    std::string required(const std::string& name) const {
        if (auto found = value(name)) return *found;
        throw std::runtime_error(name + " is required.");
    }
    std::int64_t integer(const std::string& text) const {
        if (auto parsed = velk::NumberText::parseInt(text)) return *parsed;
        throw std::runtime_error("Not a whole number: " + text);
    }
    // "3,7,12" → {3, 7, 12}, in order; empty items are skipped.
    std::vector<std::int64_t> integers(const std::string& list) const {
        std::vector<std::int64_t> out;
        std::size_t start = 0;
        while (start <= list.size()) {
            const std::size_t comma = std::min(list.find(',', start), list.size());
            if (comma > start) out.push_back(integer(list.substr(start, comma - start)));
            start = comma + 1;
        }
        return out;
    }

    // The library file of the data folder given with --library; it must exist.
    std::filesystem::path libraryFile() const { return existingLibraryFile(required("--library")); }

    // The library file of a data folder; it must exist.
    static std::filesystem::path existingLibraryFile(const std::filesystem::path& dataFolder) {
        const auto file = dataFolder / "library.sqlite";
        if (!std::filesystem::is_regular_file(file)) throw std::runtime_error("No library at " + file.string());
        return file;
    }

private:
    std::set<std::string> flags_;
    std::map<std::string, std::vector<std::string>> values_;
};

}  // namespace velkdev
