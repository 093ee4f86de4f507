#pragma once

#include <filesystem>
#include <string>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/ML/Packs/ModelCatalog.hpp"
#include "VelkCore/Features/Audio/ML/Hub/ModelDownloader.hpp"

namespace velk::test {

namespace fs = std::filesystem;

// A models folder and a resource folder of a test's own.
class ModelPackFolders {
public:
    ModelPackFolders() : dir_("packs") {
        fs::create_directories(models());
        fs::create_directories(resources());
    }

    fs::path models() const { return dir_.path() / "models"; }
    fs::path resources() const { return dir_.path() / "resources"; }
    ModelStore store() const { return ModelStore{models(), resources()}; }

    static const ModelPack& pack(const std::string& id) {
        static const std::vector<ModelPack>& all = ModelCatalog::packs();
        for (const auto& p : all) {
            if (p.id == id) return p;
        }
        throw std::logic_error("no pack " + id);
    }

    // A pack file: a package folder with a weights file, or a plain file.
    static void writeItem(const fs::path& path, const std::string& content) {
        if (path.extension() == ".ptpackage" || path.extension() == ".ptc") {
            writeFile(path / "model.pt", content);
            writeFile(path / "io.json", "{}");
        } else {
            writeFile(path, content);
        }
    }
    // Every file of the pack in `folder`, each holding `content`.
    static void writePack(const fs::path& folder, const ModelPack& pack, const std::string& content) {
        for (const auto& name : pack.files) writeItem(folder / name, content + name);
    }
    static std::string contentOf(const fs::path& path) {
        std::error_code ec;
        if (fs::is_directory(path, ec)) return readFile(path / "model.pt");
        return readFile(path);
    }

private:
    TempDir dir_;
};

}  // namespace velk::test
