// The libtorch side of model work, kept in one module so that libtorch is
// loaded only by a process that runs a model, and compiled in one unit.

#include <dlfcn.h>

#include <ATen/Parallel.h>
#include <torch/csrc/jit/passes/freeze_module.h>
#include <torch/script.h>

#include <sstream>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "VelkCore/Features/Audio/ML/Runtime/ModelBackend.hpp"
#include "VelkTorch/Clap/ClapModels.hpp"
#include "VelkTorch/Support/ScratchBlocks.hpp"

namespace velk {

namespace {

using ElementType = StridedArrayView::ElementType;

[[noreturn]] void fail(const std::string& why) { throw std::runtime_error(why); }

// A model that raises reports the interpreter's whole traceback; its last line
// holds what the model raised, which is all a person should have to read.
std::string raisedMessage(std::string_view text) {
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.remove_suffix(1);
    const auto lineStart = text.rfind('\n');
    return std::string(lineStart == std::string_view::npos ? text : text.substr(lineStart + 1));
}

c10::ScalarType scalarType(ElementType type) {
    switch (type) {
    case ElementType::float16: return torch::kHalf;
    case ElementType::float32: return torch::kFloat;
    case ElementType::float64: return torch::kDouble;
    case ElementType::int32: return torch::kInt;
    }
    return torch::kFloat;
}

std::string_view typeName(ElementType type) {
    switch (type) {
    case ElementType::float16: return "float16";
    case ElementType::float32: return "float32";
    case ElementType::float64: return "float64";
    case ElementType::int32: return "int32";
    }
    return "float32";
}

std::string shapeText(c10::ArrayRef<std::int64_t> shape) {
    std::ostringstream out;
    out << '[';
    for (std::size_t i = 0; i < shape.size(); ++i) out << (i ? ", " : "") << shape[i];
    out << ']';
    return out.str();
}

// forward must take the declared inputs by name, in order, and answer a
// dictionary of tensors keyed by output name.
void checkForward(const torch::jit::Module& module, const ModelIO& io) {
    auto method = module.find_method("forward");
    if (!method) fail("the model has no forward method");
    const auto& schema = method->function().getSchema();
    const auto& arguments = schema.arguments();
    std::vector<std::string> names;
    for (std::size_t i = 1; i < arguments.size(); ++i) names.push_back(arguments[i].name());
    std::vector<std::string> declared;
    for (const auto& input : io.inputs) declared.push_back(input.name);
    if (names != declared) {
        std::string given;
        for (const auto& name : names) given += (given.empty() ? "" : ", ") + name;
        std::string expected;
        for (const auto& name : declared) expected += (expected.empty() ? "" : ", ") + name;
        fail("forward takes (" + given + ") but io.json declares (" + expected + ")");
    }
    const auto& returns = schema.returns();
    bool dictionary = false;
    if (returns.size() == 1) {
        if (auto dict = returns[0].type()->cast<c10::DictType>()) {
            dictionary = dict->getKeyType()->kind() == c10::TypeKind::StringType &&
                         dict->getValueType()->kind() == c10::TypeKind::TensorType;
        }
    }
    if (!dictionary) fail("forward must return a dictionary of tensors");
}

torch::Tensor inputTensor(const ModelIO::Input& input, const StridedArrayView& array) {
    if (array.elementType != input.type) {
        fail("input \"" + input.name + "\" must be " + std::string(typeName(input.type)));
    }
    if (array.shape.size() != input.shape.size() || (!array.strides.empty() && array.strides.size() != array.shape.size())) {
        fail("input \"" + input.name + "\" has shape " + shapeText(array.shape) + ", expected " +
             shapeText(input.shape));
    }
    for (std::size_t i = 0; i < input.shape.size(); ++i) {
        if (array.shape[i] < 0 || (input.shape[i] >= 0 && array.shape[i] != input.shape[i])) {
            fail("input \"" + input.name + "\" has shape " + shapeText(array.shape) + ", expected " +
                 shapeText(input.shape));
        }
    }
    if (!array.data) fail("input \"" + input.name + "\" has no elements");
    auto options = torch::TensorOptions().dtype(scalarType(input.type)).device(torch::kCPU);
    void* data = const_cast<void*>(array.data);  // cloned below: the model never writes the caller's elements
    torch::Tensor view = array.strides.empty() ? torch::from_blob(data, array.shape, options)
                                               : torch::from_blob(data, array.shape, array.strides, options);
    return view.clone();
}

StridedArrayView outputView(const std::string& name, torch::Tensor& tensor) {
    StridedArrayView view;
    switch (tensor.scalar_type()) {
    case torch::kHalf: view.elementType = ElementType::float16; break;
    case torch::kFloat: view.elementType = ElementType::float32; break;
    case torch::kDouble: view.elementType = ElementType::float64; break;
    case torch::kInt: view.elementType = ElementType::int32; break;
    default:
        if (!tensor.is_floating_point() && !tensor.is_complex() && tensor.scalar_type() != torch::kLong &&
            tensor.scalar_type() != torch::kBool) {
            fail("output \"" + name + "\" has an unsupported element type");
        }
        tensor = tensor.to(torch::kFloat);
        view.elementType = ElementType::float32;
    }
    view.data = tensor.data_ptr();
    view.shape.assign(tensor.sizes().begin(), tensor.sizes().end());
    view.strides.assign(tensor.strides().begin(), tensor.strides().end());
    return view;
}

class TorchModel final : public LoadedModel {
public:
    TorchModel(torch::jit::Module module, ModelIO io) : module_(std::move(module)), io_(std::move(io)) {}

    const ModelIO& io() const override { return io_; }
    MLComputeUnits computeUnits() const override { return MLComputeUnits::cpuOnly; }

    ModelPrediction predict(const std::vector<NamedArray>& inputs) const override {
        c10::InferenceMode inference;
        std::vector<torch::jit::IValue> arguments;
        for (const auto& input : io_.inputs) {
            const NamedArray* given = nullptr;
            for (const auto& candidate : inputs) {
                if (candidate.name == input.name) given = &candidate;
            }
            if (!given) fail("input \"" + input.name + "\" is missing");
            arguments.emplace_back(inputTensor(input, given->array));
        }
        // Module is a handle; forward runs on shared, thread-safe state.
        torch::jit::Module module = module_;
        torch::jit::IValue result;
        try {
            result = module.forward(std::move(arguments));
        } catch (const std::exception& error) {
            fail(raisedMessage(error.what()));
        }
        if (!result.isGenericDict()) fail("the model did not answer a dictionary");
        const auto dict = result.toGenericDict();
        auto kept = std::make_shared<std::vector<torch::Tensor>>();
        ModelPrediction prediction;
        for (const auto& output : io_.outputs) {
            auto found = dict.find(output.name);
            if (found == dict.end() || !found->value().isTensor()) {
                fail("the model gave no output \"" + output.name + "\"");
            }
            torch::Tensor tensor = found->value().toTensor();
            if (!tensor.device().is_cpu()) tensor = tensor.cpu();
            StridedArrayView view = outputView(output.name, tensor);
            kept->push_back(tensor);
            prediction.outputs.push_back(NamedArray{output.name, std::move(view)});
        }
        prediction.storage = std::move(kept);
        return prediction;
    }

private:
    torch::jit::Module module_;
    ModelIO io_;
};

class TorchBackend final : public ModelBackend {
public:
    TorchBackend() {
        // One intra-op thread: callers run models inside their own parallel
        // loops, and more threads would oversubscribe the cores.
        at::set_num_threads(1);
        try {
            at::set_num_interop_threads(1);
        } catch (const std::exception&) {
            // Already fixed by an earlier user of libtorch in this process.
        }
        // libtorch's BLAS is whichever libblas.so.3 the system chose; when that
        // is OpenBLAS it would start a thread per core of its own.
        if (void* blas = ::dlopen("libblas.so.3", RTLD_NOW | RTLD_NOLOAD)) {
            using SetThreads = void (*)(int);
            using GetThreads = int (*)();
            // Only when not held to one already: setting it again after the
            // program ended OpenBLAS's workers starts them anew, to spin idle.
            auto get = reinterpret_cast<GetThreads>(::dlsym(blas, "openblas_get_num_threads"));
            if (auto set = reinterpret_cast<SetThreads>(::dlsym(blas, "openblas_set_num_threads"));
                set && !(get && get() == 1))
                set(1);
            ::dlclose(blas);  // drops only the reference NOLOAD took
        }
        // Every user of the module comes through this first (the backend is
        // made once, in its entry), so the allocator is in place before any
        // thread makes a tensor.
        torchsupport::ScratchScope::installAllocator();
    }

    void freeze(const std::filesystem::path& model, const ModelIO& io,
                const std::filesystem::path& destination) override {
        torch::jit::Module module = loadChecked(model, io);
        module.eval();
        // Only frozen: optimize_for_inference output saves, but libtorch
        // cannot read it back.
        torch::jit::Module frozen = torch::jit::freeze(module);
        frozen.save(destination.string());
    }

    std::unique_ptr<LoadedModel> load(const std::filesystem::path& model, const ModelIO& io) override {
        torch::jit::Module module = loadChecked(model, io);
        module.eval();
        return std::make_unique<TorchModel>(std::move(module), io);
    }

    std::unique_ptr<LoadedModel> loadCheckpoint(const std::filesystem::path& package, const std::string& architecture,
                                                const ModelIO& io) override {
        return clap::loadCheckpoint(package, architecture, io);
    }

private:
    static torch::jit::Module loadChecked(const std::filesystem::path& model, const ModelIO& io) {
        std::error_code ec;
        if (!std::filesystem::is_regular_file(model, ec)) fail("model.pt is missing");
        torch::jit::Module module;
        try {
            module = torch::jit::load(model.string(), torch::kCPU);
        } catch (const c10::Error& e) {
            fail("model.pt is not a TorchScript model: " + std::string(e.what_without_backtrace()));
        }
        // Other libtorch errors (IR attribute errors of an unreadable graph)
        // are not c10::Error: the caller's std::exception catch takes them.
        checkForward(module, io);
        return module;
    }
};

}  // namespace

}  // namespace velk

extern "C" __attribute__((visibility("default"))) velk::ModelBackend* velk_model_backend() {
    try {
        static velk::TorchBackend backend;
        return &backend;
    } catch (...) {
        return nullptr;
    }
}
