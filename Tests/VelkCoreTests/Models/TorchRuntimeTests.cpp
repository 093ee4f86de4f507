/*
 * Loads small model fixtures by name through ModelLocator with the Torch runtime, runs predictions
 * on them and checks the results or the exact failure text. A test first copies a fixture into the
 * models folder, because the locator is given a name and not a path. A successful load of a
 * package leaves a compiled copy beside it, which the next load picks up. Failures while loading
 * arrive as ModelLoadError, while a refused or failing prediction is caught as a plain
 * std::exception. The last test needs no model and feeds JSON text straight to ModelIO::parse.
 */
#include <gtest/gtest.h>

#include <numeric>

#include "ModelTestSupport.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLaunchGuard.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelLocator.hpp"

namespace velk::test {
namespace {

using ElementType = StridedArrayView::ElementType;

// Fills the 10 by 8 input with a cycle of seven quarter steps, 0 to 1.5. Since rows are 8 wide,
// each starts one step further on: value 8 is 8 % 7 = 1, so 0.25. Quarters are exact in binary,
// and the 80 values add up to exactly 58.5 in whatever order they are summed.
std::vector<float> melValues() {
    std::vector<float> values(10 * 8);
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = static_cast<float>(i % 7) * 0.25f;
    return values;
}

// The view is built from a bare pointer, so the caller must keep the vector alive until predict
// has returned.
NamedArray melInput(const std::vector<float>& values, std::vector<std::int64_t> shape = {1, 1, 10, 8}) {
    return NamedArray{"mel", StridedArrayView{values.data(), std::move(shape), {}, ElementType::float32}};
}

class TorchRuntimeTests : public ::testing::Test {
protected:
    // Keeps the fixture's extension but takes the given name: "Tiny.ptpackage" installed as
    // "CLAPAudio" becomes CLAPAudio.ptpackage. The extension matters because it tells a package,
    // which must be compiled, from a .ptc model.
    fs::path install(const std::string& fixture, const std::string& name) {
        const fs::path to = folders.models() / (name + fs::path(fixture).extension().string());
        copyTree(modelFixture(fixture), to);
        return to;
    }

    ModelFolders folders;
};

TEST_F(TorchRuntimeTests, APackageCompilesLoadsAndAnswersByName) {
    install("Tiny.ptpackage", "CLAPAudio");
    ModelLoadOutcome outcome;
    auto model = ModelLocator::load("CLAPAudio", MLComputeUnits::cpuAndGPU, {}, ModelRuntime::torch(), &outcome);
    ASSERT_TRUE(model);
    EXPECT_TRUE(outcome.compiled);
    // The outcome repeats the units that were asked for, while the loaded model reports the ones
    // it really uses, here the CPU alone.
    EXPECT_EQ(outcome.computeUnits, MLComputeUnits::cpuAndGPU);
    EXPECT_EQ(model->computeUnits(), MLComputeUnits::cpuOnly);
    EXPECT_TRUE(fs::exists(folders.models() / "CLAPAudio-compiled.ptc" / "model.pt"));
    EXPECT_EQ(model->io(), ModelIO::read(folders.models() / "CLAPAudio.ptpackage" / "io.json"));

    const auto values = melValues();
    const ModelPrediction prediction = model->predict({melInput(values)});
    ASSERT_EQ(prediction.outputs.size(), 2u);
    const StridedArrayView* embedding = prediction.find("embedding");
    ASSERT_TRUE(embedding);
    EXPECT_EQ(embedding->shape, (std::vector<std::int64_t>{1, 4}));
    EXPECT_EQ(contiguousFloats(*embedding).size(), 4u);
    const StridedArrayView* total = prediction.find("total");
    ASSERT_TRUE(total);
    // The fixture returns the sum of its input, so a match with 58.5 shows that the values reached
    // the model complete.
    EXPECT_FLOAT_EQ(contiguousFloats(*total).at(0), std::accumulate(values.begin(), values.end(), 0.0f));
    EXPECT_EQ(prediction.find("missing"), nullptr);

    // The cached entry loads the same model without compiling.
    auto again = ModelLocator::load("CLAPAudio", MLComputeUnits::cpuOnly, {}, ModelRuntime::torch(), &outcome);
    // The same outcome object held true after the first load, so false here must have been written
    // by the second one.
    EXPECT_FALSE(outcome.compiled);
    // The prediction is a temporary; its view is copied into floats within the same expression,
    // before it is destroyed.
    EXPECT_EQ(contiguousFloats(*again->predict({melInput(values)}).find("embedding")),
              contiguousFloats(*embedding));
}

TEST_F(TorchRuntimeTests, WrongInputsAreRefusedBeforeTheModelRuns) {
    install("Tiny.ptpackage", "CLAPAudio");
    auto model = ModelLocator::load("CLAPAudio", MLComputeUnits::cpuOnly, {}, ModelRuntime::torch());
    const auto values = melValues();
    // Declared outside the case list because the float64 view points into it.
    std::vector<double> doubles(values.begin(), values.end());
    struct Case {
        const char* what;
        std::vector<NamedArray> inputs;
        const char* message;
    };
    // Each case has a single fault, so the message can only come from the check meant. The wrong
    // shape still has 1 * 1 * 8 * 10 = 80 elements, which a check of the element count alone would
    // let through.
    const std::vector<Case> cases{
        {"no input", {}, "input \"mel\" is missing"},
        {"wrong shape", {melInput(values, {1, 1, 8, 10 - 0})}, "input \"mel\" has shape [1, 1, 8, 10], expected [1, 1, 10, 8]"},
        {"wrong type", {NamedArray{"mel", {doubles.data(), {1, 1, 10, 8}, {}, ElementType::float64}}}, "input \"mel\" must be float32"},
    };
    for (const auto& c : cases) {
        try {
            model->predict(c.inputs);
            ADD_FAILURE() << c.what;
        } catch (const std::exception& error) {
            EXPECT_STREQ(error.what(), c.message) << c.what;
        }
    }
}

TEST_F(TorchRuntimeTests, AModelThatRaisesFailsItsWarmUp) {
    install("Raises.ptpackage", "CLAPAudio");
    auto model = ModelLocator::load("CLAPAudio", MLComputeUnits::cpuOnly, {}, ModelRuntime::torch());
    ASSERT_TRUE(model);
    const auto values = melValues();
    try {
        model->predict({melInput(values)});
        ADD_FAILURE();
    } catch (const std::exception& error) {
        EXPECT_NE(std::string(error.what()).find("this model always fails"), std::string::npos) << error.what();
        // The message has to stay on one line, so only the model's own reason may come through,
        // without the script's call stack.
        EXPECT_EQ(std::string(error.what()).find('\n'), std::string::npos) << "a traceback: " << error.what();
    }
    // The first load passed no warm-up and succeeded although the model always fails. With this
    // callback the exception is raised inside load, which must turn it into a ModelLoadError.
    auto warmUp = [&](LoadedModel& loaded) { loaded.predict({melInput(values)}); };
    EXPECT_THROW(ModelLocator::load("CLAPAudio", MLComputeUnits::all, warmUp, ModelRuntime::torch()), ModelLoadError);
}

TEST_F(TorchRuntimeTests, BrokenModelsFailWithTheirReason) {
    struct Case {
        const char* fixture;
        const char* message;  // the start of the failure's message
    };
    // The cases cover a missing declaration, unreadable model data in both kinds of folder, and a
    // model whose argument names differ from those in io.json.
    for (const auto& c : {Case{"NoIO.ptpackage", "io.json is missing"},
                          Case{"NotScript.ptpackage", "model.pt is not a TorchScript model"},
                          Case{"WrongInputs.ptpackage", "forward takes (mel) but io.json declares (spectrogram)"},
                          Case{"Corrupt.ptc", "model.pt is not a TorchScript model"},
                          // What optimize_for_inference saves cannot be read
                          // back; the process lives on.
                          Case{"Optimized.ptc", "required keyword attribute 'value' is undefined"}}) {
        const fs::path location = install(c.fixture, "BirdNET3");
        try {
            ModelLocator::load("BirdNET3", MLComputeUnits::cpuOnly, {}, ModelRuntime::torch());
            ADD_FAILURE() << c.fixture;
        } catch (const ModelLoadError& error) {
            EXPECT_EQ(error.errorCase(), ModelLoadError::Case::failed) << c.fixture;
            // Only the start is compared, as the text after it may carry details from the runtime.
            EXPECT_TRUE(error.value().starts_with(c.message)) << c.fixture << ": " << error.value();
        }
        // A failed load must also take its name off the guard's list, or the model would still
        // count as being loaded.
        EXPECT_TRUE(ModelLaunchGuard::standard().loadingNames().empty()) << c.fixture;
        EXPECT_FALSE(fs::exists(folders.models() / "BirdNET3-compiled.ptc")) << c.fixture;
        // Every round installs under the name BirdNET3, some as .ptpackage and some as .ptc. A
        // leftover would be a second candidate for the next round's load.
        fs::remove_all(location);
    }
}

TEST_F(TorchRuntimeTests, AModuleThatCannotBeOpenedFailsTheLoad) {
    const fs::path source = install("Tiny.ptpackage", "CLAPAudio");
    // The package is the one that loads in the first test, so the failure can only come from the
    // runtime's module.
    auto runtime = makeTorchRuntime(folders.root() / "VelkTorch.so");
    try {
        ModelLocator::load("CLAPAudio", MLComputeUnits::cpuOnly, {}, *runtime);
        ADD_FAILURE();
    } catch (const ModelLoadError& error) {
        EXPECT_EQ(error.errorCase(), ModelLoadError::Case::failed);
        EXPECT_TRUE(error.value().starts_with("the model runtime could not be opened")) << error.value();
    }
}

TEST(ModelIOTests, ParsesDeclarationsAndNamesWhatIsWrong) {
    // A dimension of -1 is kept as it stands, an empty shape is valid, and an output needs nothing
    // but a name.
    const auto io = ModelIO::parse(
        R"({"inputs": [{"name": "mel", "type": "float16", "shape": [1, -1, 64]}, {"name": "n", "type": "int32", "shape": []}],
            "outputs": [{"name": "embedding"}]})");
    EXPECT_EQ(io, (ModelIO{{{"mel", ElementType::float16, {1, -1, 64}}, {"n", ElementType::int32, {}}},
                           {{"embedding"}}}));
    struct Case {
        const char* json;
        const char* message;
    };
    // Each text is valid JSON, so the refusals come from the checks on its content: "[]" parses
    // but is no object, and 1.5 is a number but no dimension.
    for (const auto& c : {
             Case{"[]", "io.json is not a JSON object"},
             Case{R"({"outputs": []})", "io.json has no \"inputs\" list"},
             Case{R"({"inputs": [{"type": "float32", "shape": []}], "outputs": []})", "io.json has an entry without a name"},
             Case{R"({"inputs": [{"name": "a", "type": "int64", "shape": []}], "outputs": []})",
                  "io.json gives input \"a\" no known type"},
             Case{R"({"inputs": [{"name": "a", "type": "float32", "shape": [1.5]}], "outputs": []})",
                  "io.json gives input \"a\" an invalid shape"},
             Case{R"({"inputs": [], "outputs": [{"name": "x"}, {"name": "x"}]})", "io.json names \"x\" twice"},
         }) {
        try {
            ModelIO::parse(c.json);
            ADD_FAILURE() << c.json;
        } catch (const ModelLoadError& error) {
            EXPECT_EQ(error.value(), c.message) << c.json;
        }
    }
}

}  // namespace
}  // namespace velk::test
