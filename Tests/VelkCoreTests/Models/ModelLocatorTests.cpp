/*
 * Checks how a model or side file name becomes a path: the order in which folders are searched,
 * how the models folder is derived from the environment, and what is said when that folder cannot
 * be used. ModelFolders first points the environment at temporary folders, and a ScopedEnv inside
 * a test then overrides one variable until its scope ends. An unusable models folder makes
 * modelsDirectory throw a FolderError, while the searches drop that folder and go on with the
 * resources.
 */
#include <gtest/gtest.h>

#include "ModelTestSupport.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"
#include "VelkCore/Support/Files/FolderError.hpp"

namespace velk::test {
namespace {

using namespace ModelLocator;

TEST(ModelLocatorTests, SearchesResourcesBeforeModelsAndCompiledBeforePackages) {
    ModelFolders folders;
    const std::vector<fs::path> expected{
        folders.resources() / "CLAPAudio.ptc", folders.resources() / "CLAPAudio.ptpackage",
        folders.models() / "CLAPAudio.ptc", folders.models() / "CLAPAudio.ptpackage"};
    EXPECT_EQ(searchLocations("CLAPAudio"), expected);
    EXPECT_FALSE(exists("CLAPAudio"));

    // Found whatever the kind: each location alone makes the model exist.
    for (const auto& location : expected) {
        // An empty folder is enough, so existence is judged by the path and not by its contents.
        fs::create_directories(location);
        EXPECT_TRUE(exists("CLAPAudio")) << location;
        // Has to go before the next round, or exists would keep finding this location and the
        // later ones would not be tested alone.
        fs::remove(location);
    }

    // No resource folder: only the models folder's two.
    ResourceFolder::redirect(folders.root() / "missing");
    EXPECT_EQ(searchLocations("CLAPAudio"), (std::vector<fs::path>{expected[2], expected[3]}));
}

TEST(ModelLocatorTests, SideFilesComeFromResourcesFirst) {
    ModelFolders folders;
    EXPECT_EQ(resource("clap_vocab.json"), std::nullopt);
    writeFile(folders.models() / "clap_vocab.json", "{}");
    EXPECT_EQ(resource("clap_vocab.json"), folders.models() / "clap_vocab.json");
    // The copy in the models folder is still there, so the changed answer comes from precedence
    // alone.
    writeFile(folders.resources() / "clap_vocab.json", "{}");
    EXPECT_EQ(resource("clap_vocab.json"), folders.resources() / "clap_vocab.json");
}

TEST(ModelLocatorTests, ModelsFolderFollowsItsVariableThenXdg) {
    TempDir dir;
    {
        ScopedEnv models("TESSMERE_MODELS_DIR", (dir.path() / "a" / "b").c_str());
        EXPECT_EQ(modelsDirectory(), dir.path() / "a" / "b");
        // Asking for the folder also creates it, missing parents included.
        EXPECT_TRUE(fs::is_directory(dir.path() / "a" / "b"));
    }
    ScopedEnv xdg("XDG_DATA_HOME", (dir.path() / "xdg").c_str());
    ScopedEnv data("TESSMERE_DATA_DIR", (dir.path() / "data").c_str());  // never followed
    // A null value and an empty one must both count as not set and lead to the XDG folder.
    for (const char* value : {static_cast<const char*>(nullptr), ""}) {
        ScopedEnv models("TESSMERE_MODELS_DIR", value);
        EXPECT_EQ(modelsDirectory(), dir.path() / "xdg" / "Tessmere" / "Models");
    }
}

// A relative TESSMERE_MODELS_DIR would put the models wherever the program
// happened to start: refused with a sentence, nothing made in the working
// folder, and the bundle's models still found.
TEST(ModelLocatorTests, ARelativeModelsFolderIsRefusedAndNothingIsMadeInTheWorkingFolder) {
    ModelFolders folders;
    FakeRuntime::makeModel(folders.resources() / "CLAPAudio.ptc", "ok");
    TempDir working;
    const fs::path old = fs::current_path();
    // The working folder belongs to the whole process, so the old one is kept and put back. Moving
    // into an empty folder makes anything created from a relative path show up there.
    fs::current_path(working.path());
    for (const char* value : {"Models", "rel/models", "./Models", "../elsewhere"}) {
        SCOPED_TRACE(value);
        ScopedEnv models("TESSMERE_MODELS_DIR", value);
        const std::string sentence = std::string("The models folder \"") + value +
                                     "\" (TESSMERE_MODELS_DIR) cannot be used: it is a relative path, so it would "
                                     "depend on the folder the program was started from. Set TESSMERE_MODELS_DIR to "
                                     "a full path that starts with /.";
        try {
            (void)modelsDirectory();
            ADD_FAILURE() << "a relative models folder was taken";
        } catch (const FolderError& error) {
            EXPECT_EQ(std::string(error.what()), sentence);
        }
        EXPECT_EQ(modelsFolderProblem(), sentence);
        // The two left are the .ptc and .ptpackage locations in the resources; the models folder's
        // pair drops out without an exception.
        EXPECT_EQ(searchLocations("CLAPAudio").size(), 2u);
        EXPECT_TRUE(exists("CLAPAudio"));
        EXPECT_EQ(resource("clap_vocab.json"), std::nullopt);
    }
    fs::current_path(old);
    EXPECT_TRUE(fs::is_empty(working.path()));
    // "../elsewhere" would land beside the working folder, where the emptiness check above cannot
    // see it.
    EXPECT_FALSE(fs::exists(working.path().parent_path() / "elsewhere"));
}

TEST(ModelLocatorTests, ModelsFolderBelowAFileFailsButBundledModelsStillCount) {
    ModelFolders folders;
    writeFile(folders.root() / "plain", "x");
    // A path component that is a plain file cannot hold a folder, so creating this one must fail.
    ScopedEnv models("TESSMERE_MODELS_DIR", (folders.root() / "plain" / "Models").c_str());
    EXPECT_THROW(modelsDirectory(), FolderError);

    FakeRuntime::makeModel(folders.resources() / "CLAPAudio.ptc", "ok");
    EXPECT_EQ(searchLocations("CLAPAudio").size(), 2u);
    EXPECT_TRUE(exists("CLAPAudio"));
    EXPECT_FALSE(willCompile("CLAPAudio"));

    FakeRuntime runtime;
    // Loading is stricter than searching: although the bundled model is found and needs no
    // compile, load throws before it calls the runtime, and loadSibling turns the same situation
    // into null.
    EXPECT_THROW(load("CLAPAudio", MLComputeUnits::cpuOnly, {}, runtime), FolderError);
    EXPECT_TRUE(runtime.calls().empty());
    EXPECT_EQ(loadSibling("CLAPAudio", MLComputeUnits::cpuOnly, runtime), nullptr);
}

}  // namespace
}  // namespace velk::test

namespace velk::test {
namespace {

// A models folder set to a file, below one or to a path too long for the
// system is said, with its path, where a model is then not found, instead of
// being dropped.
TEST(ModelLocatorTests, AnUnusableModelsFolderIsSaidWhereAModelIsNotFound) {
    ModelFolders folders;
    writeFile(folders.root() / "plain", "x");
    const std::string plain = (folders.root() / "plain").string();
    struct Row {
        std::string name;
        std::string value;
        std::string reason;
    };
    // The first two rows expect the same reason: for a path below a file, the sentence names the
    // file that blocks it and not the full value. The third uses a single name of 300 characters,
    // above the usual Linux limit of 255 bytes for one name.
    const std::vector<Row> rows = {
        {"a file", plain, "\"" + plain + "\" is a file, not a folder."},
        {"below a file", plain + "/Models", "\"" + plain + "\" is a file, not a folder."},
        {"too long", (folders.root() / std::string(300, 'm')).string(), "its path is too long."},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        ScopedEnv models("TESSMERE_MODELS_DIR", row.value.c_str());
        const std::string expected = "The models folder \"" + row.value + "\" (TESSMERE_MODELS_DIR) cannot be used: " + row.reason;
        EXPECT_EQ(modelsFolderProblem(), expected);
        // notFound looks up the folder problem itself and appends it to its usual sentence.
        EXPECT_EQ(std::string(ModelLoadError::notFound("CLAPText").what()), "CLAPText model not found. " + expected);
    }
    // The override ended with the loop, so the variable names the usable folder again and the
    // added sentence must be gone.
    EXPECT_EQ(std::string(ModelLoadError::notFound("CLAPText").what()), "CLAPText model not found");
}

}  // namespace
}  // namespace velk::test
