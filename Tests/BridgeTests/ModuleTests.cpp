/*
 * Opens test plug-ins through the bridge's C functions and checks how modules are cached, unloaded
 * and routed to the VST3 or the CLAP side. The plug-ins log the calls they receive, and
 * pluginCalls() returns that log and empties it, so tests drain it before the part they measure
 * and keep the result when they count more than one thing. ModuleHandle and EffectHandle clean up
 * at the end of their scope, while modules held as raw pointers must be closed once per open.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>
#include <vector>

#include "BridgePlugins.hpp"
#include "Bridge/ClapBridge.hpp"

namespace {

using namespace bridgetest;
using velktest::TestClass;

TEST(BridgeModules, ABundleAndASymlinkToItShareOneModuleUntilTheLastClose) {
    const std::filesystem::path link =
            std::filesystem::temp_directory_path() / ("bridge-link-" + std::to_string(::getpid()) + ".vst3");
    // A link left over from an earlier run would make creating it throw. The process ID in the
    // name keeps runs at the same time apart.
    std::filesystem::remove(link);
    std::filesystem::create_directory_symlink(bundlePath("VelkTestEffects"), link);
    // Drops whatever earlier tests logged, so the counts below cover this test alone.
    pluginCalls();

    velk_vst3_module* first = velk_vst3_module_open(bundlePath("VelkTestEffects").c_str());
    velk_vst3_module* second = velk_vst3_module_open(link.c_str());
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(first, second);
    // Gives back one of two opens. The module must stay usable through the other, which the class
    // count then shows.
    velk_vst3_module_close(second);
    EXPECT_GT(velk_vst3_class_count(first), 0);
    const auto opened = pluginCalls();
    // Two opens, yet the library was entered once and its factory received the host once.
    EXPECT_EQ(countOf(opened, "module.entry"), 1);
    EXPECT_EQ(countOf(opened, "factory.setHostContext(host)"), 1);
    EXPECT_EQ(countOf(opened, "module.exit"), 0);
    velk_vst3_module_close(first);
    // Compares the whole log, so the last close must cause one exit and no other logged call.
    EXPECT_EQ(pluginCalls(), std::vector<std::string>{"module.exit"});
    std::filesystem::remove(link);
}

TEST(BridgeModules, ModulesThatCannotLoadGiveNullAndAreNotCached) {
    // Each module is tried as a bundle and by its library file, so both ways in have to fail
    // cleanly with null.
    for (const char* name : {"VelkTestEntryFalse", "VelkTestNoFactory", "VelkTestNullFactory", "VelkTestUnresolved"}) {
        SCOPED_TRACE(name);
        EXPECT_EQ(velk_vst3_module_open(bundlePath(name).c_str()), nullptr);
        EXPECT_EQ(velk_vst3_module_open(libraryPath(name).c_str()), nullptr);
    }
    // Each failed open entered the module anew: nothing was kept.
    EXPECT_EQ(countOf(pluginCalls("VelkTestEntryFalse"), "module.entry"), 2);
    EXPECT_EQ(velk_vst3_module_open("/nonexistent/Missing.vst3"), nullptr);
    EXPECT_EQ(velk_vst3_module_open(nullptr), nullptr);

    // The good bundle opens fresh: one close unloads it.
    pluginCalls();
    velk_vst3_module* module = velk_vst3_module_open(bundlePath("VelkTestEffects").c_str());
    ASSERT_NE(module, nullptr);
    velk_vst3_module_close(module);
    EXPECT_EQ(countOf(pluginCalls(), "module.exit"), 1);
}

TEST(BridgeModules, OpensAndClosesFromManyThreadsShareOneCache) {
    pluginCalls();
    std::vector<std::thread> threads;
    std::atomic<int> failures{0};
    for (int t = 0; t < 8; ++t)
        threads.emplace_back([&] {
            // Up to 400 opens and closes overlap, so an open can meet a close that is just
            // unloading the same module.
            for (int i = 0; i < 50; ++i) {
                velk_vst3_module* module = velk_vst3_module_open(bundlePath("VelkTestEffects").c_str());
                if (!module || velk_vst3_class_count(module) < 1) ++failures;
                // Also runs after a failed open, which is fine because closing null does nothing.
                velk_vst3_module_close(module);
            }
        });
    for (std::thread& thread : threads) thread.join();
    EXPECT_EQ(failures.load(), 0);
    const auto calls = pluginCalls();
    // How often the count of users drops to zero depends on scheduling, so the number of loads is
    // not fixed. What must hold is that each entry has its exit.
    EXPECT_GE(countOf(calls, "module.entry"), 1);
    EXPECT_EQ(countOf(calls, "module.entry"), countOf(calls, "module.exit"));
}

TEST(BridgeModules, TheTestPlugInsAlsoLogToAFileForTestsAcrossProcesses) {
    const std::filesystem::path file =
            std::filesystem::temp_directory_path() / ("bridge-log-" + std::to_string(::getpid()) + ".txt");
    std::filesystem::remove(file);
    pluginCalls();
    ::setenv("VELK_TEST_PLUGIN_LOG", file.c_str(), 1);
    {
        // The variable is set before this open and unset right after it, yet the effect's later
        // calls are expected in the file. The plug-in therefore has to pick up the path while it
        // is being opened.
        ModuleHandle module = openEffects();
        ::unsetenv("VELK_TEST_PLUGIN_LOG");
        // The block ends after this, closing the module, so that its exit is in the file before
        // the file is read.
        createEffect(module.get(), TestClass::Gain);
    }
    std::ifstream in(file);
    std::vector<std::string> calls;
    // Each line has a prefix up to the first bar, which is cut off: "x|module.exit" becomes
    // "module.exit". Without a bar, npos + 1 wraps to 0 and the whole line is kept.
    for (std::string line; std::getline(in, line);) calls.push_back(line.substr(line.find('|') + 1));
    // The file and the log in memory must agree in content and in order.
    EXPECT_EQ(calls, pluginCalls());
    EXPECT_EQ(countOf(calls, "Gain.component.initialize"), 1);
    EXPECT_EQ(calls.back(), "module.exit");
    std::filesystem::remove(file);
}

TEST(BridgeModules, ABundlesLibraryOpensWhenNamedDirectly) {
    ModuleHandle bundle = openEffects();
    velk_vst3_module* library = velk_vst3_module_open(libraryPath("VelkTestEffects").c_str());
    ASSERT_NE(library, nullptr);
    // The key is the real path: the folder and its library are two keys of one
    // loaded library, so each is its own module.
    EXPECT_EQ(velk_vst3_class_count(library), velk_vst3_class_count(bundle.get()));
    // Closes the library's module only; the bundle's own module stays open until its handle goes
    // out of scope.
    velk_vst3_module_close(library);
}

TEST(BridgeModules, NullHandlesGiveEmptyValues) {
    char id[257], name[64];
    EXPECT_EQ(velk_vst3_class_count(nullptr), 0);
    EXPECT_EQ(velk_vst3_class_info(nullptr, 0, id, name, nullptr, nullptr), 0);
    EXPECT_EQ(velk_vst3_effect_create(nullptr, velktest::classID(TestClass::Gain).c_str()), nullptr);
    // Closing, destroying and freeing accept null and do nothing, so a caller can clean up after a
    // failed open or create without checking first.
    velk_vst3_module_close(nullptr);
    velk_vst3_effect_destroy(nullptr);
    EXPECT_EQ(velk_vst3_controller(nullptr), nullptr);
    EXPECT_EQ(velk_vst3_parameter_count(nullptr), 0);
    EXPECT_EQ(velk_vst3_prepare(nullptr, 48000), 0);
    EXPECT_EQ(velk_vst3_latency(nullptr), 0u);
    float left[4]{}, right[4]{};
    EXPECT_EQ(velk_vst3_process(nullptr, left, right, 4, nullptr, nullptr, 0), 0);
    velk_vst3_bytes_free(nullptr);
}

TEST(BridgeModules, HandlesTaggedClapGoToTheClapSide) {
    // A CLAP module and effect answer as CLAP through every function: read as
    // VST3 records they would be followed into the wrong fields.
    pluginCalls();
    ModuleHandle module(velk_vst3_module_open(clapPath("VelkTestEffects").c_str()));
    ASSERT_NE(module, nullptr);
    // The tag sits in the first 32 bits of the module, and of the effect below, where it can be
    // read before anything else about the record is known.
    EXPECT_EQ(*reinterpret_cast<const std::uint32_t*>(module.get()), 0x434C4150u);
    EXPECT_EQ(velk_vst3_class_count(module.get()), velktest::clap::pluginCount);
    char id[257], name[64];
    EXPECT_EQ(velk_vst3_class_info(module.get(), velktest::clap::gainIndex, id, name, nullptr, nullptr), 1);
    EXPECT_STREQ(id, velktest::clap::gain);
    // A VST3 class ID names nothing in a CLAP module, so no effect is made.
    EXPECT_EQ(velk_vst3_effect_create(module.get(), velktest::classID(TestClass::Gain).c_str()), nullptr);
    // Declared after the module, so it is destroyed before the module closes.
    EffectHandle effect(velk_vst3_effect_create(module.get(), velktest::clap::gain));
    ASSERT_NE(effect, nullptr);
    EXPECT_EQ(*reinterpret_cast<const std::uint32_t*>(effect.get()), 0x434C4150u);
    EXPECT_EQ(velk_vst3_controller(effect.get()), nullptr);
    EXPECT_EQ(velk_vst3_parameter_count(effect.get()), velktest::clap::listedCount);
    EXPECT_EQ(velk_vst3_parameter_set(effect.get(), velktest::clap::gainLevel, 0.5), 1);
    std::uint8_t* bytes = nullptr;
    std::size_t count = 0;
    // The bytes now belong to the caller. They are fed straight back and must be released with
    // velk_vst3_bytes_free.
    EXPECT_EQ(velk_vst3_state_get(effect.get(), 0, &bytes, &count), 1);
    EXPECT_EQ(velk_vst3_state_set(effect.get(), 0, bytes, count), 1);
    velk_vst3_bytes_free(bytes);
    EXPECT_EQ(velk_vst3_prepare_live(effect.get(), 48000), 1);
    // Answers 0 although prepare_live has just succeeded, and the effect must still process
    // afterwards.
    EXPECT_EQ(velk_vst3_prepare(effect.get(), 48000), 0);
    EXPECT_EQ(velk_vst3_latency(effect.get()), 0u);
    EXPECT_EQ(velk_vst3_tail(effect.get()), 0u);
    float left[4] = {1, 1, 1, 1}, right[4] = {1, 1, 1, 1};
    EXPECT_EQ(velk_vst3_process(effect.get(), left, right, 4, nullptr, nullptr, 0), 1);
    // An input of 1 at level 0.5 gives 0.5, so the parameter set before preparing survived the
    // state round trip and reached the audio.
    EXPECT_EQ(left[0], 0.5f);
    // None of it reached the VST3 test module.
    EXPECT_TRUE(pluginCalls().empty());
}

TEST(BridgeModules, ClapPathsAreToldByTheirLastComponent) {
    struct Case {
        const char* path;
        bool clap;
    };
    // Trailing slashes are dropped and case is ignored, then the last component must have a name
    // before the extension. "/plugins/Synth.CLAP/" is judged as "Synth.CLAP" and passes,
    // "/plugins/.clap/" leaves only ".clap" and fails, and a .clap folder further up the path does
    // not count.
    for (const Case& c : {Case{"/plugins/Synth.clap", true}, Case{"/plugins/Synth.CLAP/", true},
                          Case{"/plugins/Synth.Clap///", true}, Case{"/plugins/.clap", false},
                          Case{"/plugins/.clap/", false}, Case{"Synth.clap", true}, Case{"/plugins/Synth.vst3", false},
                          Case{"/plugins/clap", false}, Case{"/plugins/Synth.clap/inner", false},
                          Case{"/x/Verb.CLAP//", true}, Case{".clap", false}, Case{"/a/.clap", false},
                          Case{"", false}, Case{"a.clap", true}}) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(clapbridge::hasClapExtension(c.path), c.clap);
    }
    EXPECT_FALSE(clapbridge::hasClapExtension(nullptr));
    // A CLAP path goes to the CLAP side alone: a real VST3 bundle behind it does not open.
    EXPECT_EQ(velk_vst3_module_open("/plugins/Synth.CLAP/"), nullptr);
    const std::filesystem::path link =
            std::filesystem::temp_directory_path() / ("bridge-vst3-as-" + std::to_string(::getpid()) + ".clap");
    std::filesystem::remove(link);
    // The target is a library that opens as VST3 under its own name, so the null below shows that
    // the link's name decides, not what it points to.
    std::filesystem::create_symlink(libraryPath("VelkTestEffects"), link);
    EXPECT_EQ(velk_vst3_module_open(link.c_str()), nullptr);
    std::filesystem::remove(link);
}

TEST(BridgeClasses, TheGainClassListsItsIDNameCategoryAndSubcategories) {
    ModuleHandle module = openEffects();
    char id[257], name[64], category[32], subCategories[1024];
    // Filled with a non-zero character, so the length of 32 checked below proves that the call
    // wrote the terminating zero.
    std::memset(id, 'x', sizeof id);
    ASSERT_EQ(velk_vst3_class_info(module.get(), 0, id, name, category, subCategories), 1);
    EXPECT_STREQ(id, velktest::classID(TestClass::Gain).c_str());
    EXPECT_EQ(std::strlen(id), 32u);
    EXPECT_STREQ(name, "Velk Test Gain");
    EXPECT_STREQ(category, "Audio Module Class");
    EXPECT_STREQ(subCategories, "Fx");
    // The optional buffers may be left out.
    EXPECT_EQ(velk_vst3_class_info(module.get(), 0, id, name, nullptr, nullptr), 1);
}

TEST(BridgeClasses, ControllerEntriesOutOfRangeIndexesAndMissingBuffersGiveZero) {
    ModuleHandle module = openEffects();
    char id[257], name[64], category[32], subCategories[1024];
    // Index 1 is the gain class's controller, of the controller category.
    EXPECT_EQ(velk_vst3_class_info(module.get(), 1, id, name, category, subCategories), 0);
    // The count is one past the last valid index.
    EXPECT_EQ(velk_vst3_class_info(module.get(), velk_vst3_class_count(module.get()), id, name, category,
                                   subCategories),
              0);
    EXPECT_EQ(velk_vst3_class_info(module.get(), -1, id, name, category, subCategories), 0);
    // The ID and name buffers are required, unlike the category and subcategory buffers, which may
    // be null.
    EXPECT_EQ(velk_vst3_class_info(module.get(), 0, nullptr, name, category, subCategories), 0);
    EXPECT_EQ(velk_vst3_class_info(module.get(), 0, id, nullptr, category, subCategories), 0);

    int processing = 0;
    bool instrumentSeen = false;
    // The class count includes the controller entries, so a walk over it has to skip the indexes
    // that answer 0, as a caller listing effects must.
    for (int i = 0; i < velk_vst3_class_count(module.get()); ++i) {
        if (!velk_vst3_class_info(module.get(), i, id, name, category, subCategories)) continue;
        ++processing;
        // Found by name rather than index, so the order of the classes in the factory does not
        // matter here.
        if (std::string(name) == "Velk Test Instrument") {
            instrumentSeen = true;
            EXPECT_STREQ(subCategories, "Instrument|Synth");
        }
    }
    // Ties the factory to the TestClass enumeration: a class added to one of them alone makes this
    // fail.
    EXPECT_EQ(processing, static_cast<int>(velktest::lastTestClass));
    EXPECT_TRUE(instrumentSeen);
}

}  // namespace
