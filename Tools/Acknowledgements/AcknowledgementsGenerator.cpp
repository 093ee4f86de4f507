// AcknowledgementsGenerator NOTICE FOLDER [BUILD...]: writes FOLDER/Credits.rtf
// and FOLDER/Credits.html from the notice, keeping the sections of the
// builds named. Each file is written beside itself and renamed over the old
// one, so a failed run never leaves half a file for the program to show.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>

#include "VelkCore/Features/App/Support/Acknowledgements.hpp"

namespace {

void writeFile(const std::filesystem::path& file, const std::string& text) {
    const std::filesystem::path temporary = file.string() + ".partial";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        out << text;
        out.close();
        if (!out) throw std::runtime_error("Could not write " + temporary.string());
    }
    std::filesystem::rename(temporary, file);
}

}  // namespace

int main(int argc, char** argv) {
    if (argc < 3) {
        std::fprintf(stderr, "Usage: AcknowledgementsGenerator NOTICE FOLDER [BUILD...]\n");
        return 2;
    }
    try {
        std::set<std::string> builds;
        for (int i = 3; i < argc; ++i) builds.insert(argv[i]);
        const velk::Acknowledgements document = velk::Acknowledgements::load(argv[1], builds);
        const std::filesystem::path folder = argv[2];
        std::filesystem::create_directories(folder);
        writeFile(folder / "Credits.rtf", document.rtf());
        writeFile(folder / "Credits.html", document.html());
    } catch (const std::exception& error) {  // a parse error or the file system's: the build stops with its text
        std::fprintf(stderr, "%s: %s\n", argv[1], error.what());
        return 1;
    }
    return 0;
}
