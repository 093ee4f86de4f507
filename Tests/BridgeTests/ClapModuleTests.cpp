// CLAP modules through the flat interface: the cache, the entry's life and
// the plug-in classes the factory describes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "Bridge/ClapBridge.hpp"
#include "BridgePlugins.hpp"

namespace {

using namespace bridgetest;
namespace clap = velktest::clap;

// canonical resolves links and throws for a path that does not exist, so only modules present on
// disk go through it.
std::string realPath(const std::string& path) { return std::filesystem::canonical(path).string(); }

TEST(ClapModules, AFileASymlinkAndTrailingSlashesShareOneModuleThatDeinitsAtTheLastClose) {
    // The process id keeps this link apart from one made by another test process running at the
    // same time.
    const std::filesystem::path link =
            std::filesystem::temp_directory_path() / ("clap-link-" + std::to_string(::getpid()) + ".clap");
    // A link left by an earlier run would make create_symlink throw; removing a missing file is no
    // error.
    std::filesystem::remove(link);
    std::filesystem::create_symlink(clapPath("VelkTestEffects"), link);
    // Reading the log empties it, so the comparisons below see only the calls made from here on.
    clapCalls();

    // Opened first through the link: the entry is given the real path all the same.
    velk_vst3_module* first = velk_vst3_module_open(link.c_str());
    velk_vst3_module* second = velk_vst3_module_open(clapPath("VelkTestEffects").c_str());
    velk_vst3_module* third = velk_vst3_module_open((clapPath("VelkTestEffects") + "//").c_str());
    // Three null handles would compare equal as well, so the first must be known to be real before
    // the others are compared with it.
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    EXPECT_EQ(first, third);
    EXPECT_EQ(clapbridge::cachedModuleCount(), 1u);
    // The entry was given the real path, once.
    EXPECT_EQ(clapCalls(), std::vector<std::string>{"module.init(" + realPath(clapPath("VelkTestEffects")) + ")"});
    // Three opens owe three closes. After two the module still answers and has logged nothing; the
    // third logs module.deinit and empties the cache.
    velk_vst3_module_close(third);
    velk_vst3_module_close(second);
    EXPECT_EQ(velk_vst3_class_count(first), clap::pluginCount);
    EXPECT_TRUE(clapCalls().empty());
    velk_vst3_module_close(first);
    EXPECT_EQ(clapCalls(), std::vector<std::string>{"module.deinit"});
    EXPECT_EQ(clapbridge::cachedModuleCount(), 0u);
    std::filesystem::remove(link);
}

TEST(ClapModules, FaultyModulesGiveNullAndLeaveTheCacheEmpty) {
    struct Case {
        const char* name;
        bool initialises;  // init is called
        bool deinits;      // and succeeded, so deinit is owed
    };
    // The two flags follow how far each module gets: VelkTestClapInitFalse logs one init and no
    // deinit, since its init failed, while VelkTestClapNoFactory logs one of each, since it is
    // refused only after init succeeded.
    for (const Case& c : {Case{"VelkTestClapNoEntry", false, false}, Case{"VelkTestClapMajorZero", false, false},
                          Case{"VelkTestClapNoInit", false, false}, Case{"VelkTestClapInitFalse", true, false},
                          Case{"VelkTestClapNoFactory", true, true}, Case{"VelkTestClapNoCreate", true, true}}) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(velk_vst3_module_open(clapPath(c.name).c_str()), nullptr);
        EXPECT_EQ(clapbridge::cachedModuleCount(), 0u);
        // Each module library keeps a log of its own, picked by name.
        const auto calls = clapCalls(c.name);
        EXPECT_EQ(countOf(calls, "module.init(" + realPath(clapPath(c.name)) + ")"), c.initialises ? 1 : 0);
        EXPECT_EQ(countOf(calls, "module.deinit"), c.deinits ? 1 : 0);
    }
    EXPECT_EQ(velk_vst3_module_open("/nonexistent/Missing.clap"), nullptr);
    EXPECT_EQ(clapbridge::cachedModuleCount(), 0u);
}

TEST(ClapClasses, DescriptorsListAsClassesWithTheirFeaturesAndNoCategory) {
    ModuleHandle module = openClapEffects();
    ASSERT_NE(module, nullptr);
    struct Case {
        int index;
        int result;
        const char* id;
        const char* name;
    };
    // Indexes 0 and 1 lie within the count and still answer 0, so a caller that lists classes must
    // go on past a refusal. The plug-in third from the end has no name, and its id stands in for
    // it.
    for (const Case& c : {Case{0, 0, "", ""}, Case{1, 0, "", ""},
                          Case{clap::gainIndex, 1, clap::gain, "Velk Test Gain"},
                          Case{clap::pluginCount - 3, 1, clap::unnamed, clap::unnamed},
                          Case{clap::pluginCount, 0, "", ""}, Case{-1, 0, "", ""}}) {
        SCOPED_TRACE(c.index);
        char id[257] = "", name[64] = "", category[32], subCategories[1024] = "";
        // Filled with a letter, so the empty category expected below can only be one that the call
        // wrote.
        std::memset(category, 'x', sizeof category);
        ASSERT_EQ(velk_vst3_class_info(module.get(), c.index, id, name, category, subCategories), c.result);
        if (!c.result) continue;
        EXPECT_STREQ(id, c.id);
        EXPECT_STREQ(name, c.name);
        EXPECT_STREQ(category, "");
        EXPECT_STREQ(subCategories, "audio-effect|stereo");
    }
    char id[257], name[64];
    // The id and name buffers are required; the category and subcategory buffers may be null.
    EXPECT_EQ(velk_vst3_class_info(module.get(), clap::gainIndex, nullptr, name, nullptr, nullptr), 0);
    EXPECT_EQ(velk_vst3_class_info(module.get(), clap::gainIndex, id, nullptr, nullptr, nullptr), 0);
    EXPECT_EQ(velk_vst3_class_info(module.get(), clap::gainIndex, id, name, nullptr, nullptr), 1);
}

}  // namespace
