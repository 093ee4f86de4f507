#pragma once

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <mutex>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "TestSupport/TempDir.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelRuntime.hpp"
#include "VelkCore/Support/Files/ResourceFolder.hpp"
#include "VelkCore/Support/Logging/Log.hpp"
#include "VelkCore/Support/Text/RandomUUID.hpp"

namespace velk::test {

namespace fs = std::filesystem;

// A generated model of Tools/ModelFixtures.
inline fs::path modelFixture(const std::string& name) { return fs::path(VELK_MODEL_FIXTURES) / name; }

inline void copyTree(const fs::path& from, const fs::path& to) {
    fs::create_directories(to.parent_path());
    fs::copy(from, to, fs::copy_options::recursive);
}

// Moves an item's date by `seconds` from now.
inline void touch(const fs::path& path, int seconds = 10) {
    fs::last_write_time(path, fs::file_time_type::clock::now() + std::chrono::seconds(seconds));
}

// A child that dies must leave no core file in the working folder.
[[noreturn]] inline void abortWithoutCore() {
    rlimit none{0, 0};
    setrlimit(RLIMIT_CORE, &none);
    std::abort();
}

// Whether the model runtime module is mapped into this process, as its own
// map of its files shows it: mapped once any model has loaded, never unloaded.
inline bool runtimeModuleMapped() {
    std::ifstream maps("/proc/self/maps");
    const std::string text((std::istreambuf_iterator<char>(maps)), std::istreambuf_iterator<char>());
    return text.find("VelkTorch.so") != std::string::npos;
}

// Runs `opening` in a child that starts this test program afresh (a
// threadsafe death test), so whatever earlier tests of this process loaded,
// the child begins without the runtime; expects it still unmapped after.
// The child removes `scratch`, its own copy of the test's folders.
inline void expectRuntimeUnmappedAfter(const std::function<void()>& opening, const fs::path& scratch) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
            {
                opening();
                const int code = runtimeModuleMapped() ? 1 : 0;
                std::error_code ignored;
                fs::remove_all(scratch, ignored);
                std::_Exit(code);
            },
            ::testing::ExitedWithCode(0), "")
            << "the check opened the model runtime";
}

// A folder shared with the child of a death test: the child runs the test
// again from the start in a new process, and finds the parent's folder
// through the environment.
class CrashFolder {
public:
    CrashFolder() {
        if (const char* inherited = std::getenv(variable)) {
            path_ = inherited;
            return;
        }
        dir_.emplace("crash");
        path_ = dir_->path();
        env_.emplace(variable, path_.c_str());
    }
    const fs::path& path() const { return path_; }

private:
    static constexpr const char* variable = "VELK_TEST_CRASH_FOLDER";
    std::optional<TempDir> dir_;
    std::optional<ScopedEnv> env_;
    fs::path path_;
};

// Resource, models and guard folders of a test's own, with the environment
// pointing at them.
class ModelFolders {
public:
    ModelFolders()
        : dir_("models"),
          modelsEnv_("TESSMERE_MODELS_DIR", (dir_.path() / "models").c_str()),
          guardEnv_("TESSMERE_LAUNCH_GUARD_DIR", (dir_.path() / "guard").c_str()) {
        fs::create_directories(resources());
        ResourceFolder::redirect(resources());
    }
    ~ModelFolders() { ResourceFolder::redirect(std::nullopt); }

    fs::path root() const { return dir_.path(); }
    fs::path resources() const { return dir_.path() / "resources"; }
    fs::path models() const { return dir_.path() / "models"; }
    fs::path guard() const { return dir_.path() / "guard"; }

private:
    TempDir dir_;
    ScopedEnv modelsEnv_;
    ScopedEnv guardEnv_;
};

// Lines of the "models" logger written since the object was made.
class ModelLog {
public:
    ModelLog() : mark_("test mark " + randomUUIDString()) { Log::models().debug(mark_); }

    std::vector<std::string> lines() const {
        std::vector<std::string> found;
        bool after = false;
        for (const auto& entry : Log::recentLines(1000)) {
            if (entry.category != "models") continue;
            if (entry.message == mark_) {
                after = true;
                continue;
            }
            if (after) found.push_back(entry.level + ": " + entry.message);
        }
        return found;
    }

private:
    std::string mark_;
};

// A runtime whose models are folders holding a file "model" with one word:
// "ok" loads, "fail" throws, "abort" ends the process. Compiling copies the
// word into the destination. Every call is recorded.
class FakeRuntime final : public ModelRuntime {
public:
    struct Call {
        std::string what;  // "compile" or "load"
        fs::path path;
        MLComputeUnits units = MLComputeUnits::cpuOnly;
    };

    static void makeModel(const fs::path& folder, const std::string& word) { writeFile(folder / "model", word); }

    void compile(const fs::path& package, const fs::path& destination) override {
        record({"compile", package});
        if (compileDelay.count() > 0) std::this_thread::sleep_for(compileDelay);
        const std::string word = readFile(package / "model");
        fs::create_directory(destination);
        if (word.empty() || word == "uncompilable") throw std::runtime_error("cannot compile " + package.string());
        writeFile(destination / "model", word);
    }

    std::unique_ptr<LoadedModel> load(const fs::path& compiled, MLComputeUnits units) override {
        record({"load", compiled, units});
        const std::string word = readFile(compiled / "model");
        if (word == "abort") abortWithoutCore();
        if (word != "ok") throw std::runtime_error("unreadable model " + compiled.filename().string());
        {
            std::lock_guard guard(lock_);
            if (failingUnits.count(units)) throw std::runtime_error("these units fail");
        }
        return std::make_unique<Model>();
    }

    std::vector<Call> calls() const {
        std::lock_guard guard(lock_);
        return calls_;
    }
    std::size_t count(const std::string& what) const {
        std::size_t n = 0;
        for (const auto& call : calls()) n += call.what == what;
        return n;
    }

    std::set<MLComputeUnits> failingUnits;
    std::chrono::milliseconds compileDelay{0};

private:
    struct Model final : LoadedModel {
        const ModelIO& io() const override { return io_; }
        MLComputeUnits computeUnits() const override { return MLComputeUnits::cpuOnly; }
        ModelPrediction predict(const std::vector<NamedArray>&) const override { return {}; }
        ModelIO io_;
    };

    void record(Call call) {
        std::lock_guard guard(lock_);
        calls_.push_back(std::move(call));
    }

    mutable std::mutex lock_;
    std::vector<Call> calls_;
};

}  // namespace velk::test
