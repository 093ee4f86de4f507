/*
 * Stands between the rest of the program and the torch module, which is opened only when a model
 * is first compiled or loaded. Both of those take a folder whose io.json lists the inputs and
 * outputs and may name a checkpoint format; that file decides whether the backend gets a
 * "model.pt" or a whole checkpoint folder. Bad files, failed copies and backend exceptions come
 * out as ModelLoadError, so callers have one type to handle. The backend pointer is the runtime's
 * only changing state and sits behind a lock.
 */
#include "VelkCore/Features/Audio/ML/Runtime/ModelRuntime.hpp"

#include <dlfcn.h>

#include <array>
#include <mutex>
#include <set>
#include <system_error>

#include <nlohmann/json.hpp>

#include "VelkCore/Features/Audio/ML/Runtime/ModelBackend.hpp"
#include "VelkCore/Features/Audio/ML/Runtime/ModelErrors.hpp"
#include "VelkCheckpointFiles/Files/PackFileRead.hpp"
#include "VelkCore/Support/Math/MatrixProduct.hpp"

namespace velk {

namespace fs = std::filesystem;

namespace {

// Read in both directions, by toString() and computeUnitsFrom(), so a unit added here works for
// both.
constexpr std::array<std::pair<MLComputeUnits, std::string_view>, 4> unitNames{{
    {MLComputeUnits::cpuOnly, "cpuOnly"},
    {MLComputeUnits::cpuAndGPU, "cpuAndGPU"},
    {MLComputeUnits::all, "all"},
    {MLComputeUnits::cpuAndNeuralEngine, "cpuAndNeuralEngine"},
}};

constexpr std::array<std::pair<StridedArrayView::ElementType, std::string_view>, 4> typeNames{{
    {StridedArrayView::ElementType::float16, "float16"},
    {StridedArrayView::ElementType::float32, "float32"},
    {StridedArrayView::ElementType::float64, "float64"},
    {StridedArrayView::ElementType::int32, "int32"},
}};

// Being noreturn lets the parsing code below go straight on after a failed check without a return.
[[noreturn]] void invalid(const std::string& why) { throw ModelLoadError::failed("io.json " + why); }

// The first line of a framework message: libtorch appends source excerpts
// and backtraces that mean nothing to the user.
std::string firstLine(std::string_view text) {
    while (!text.empty() && (text.front() == '\n' || text.front() == ' ')) text.remove_prefix(1);
    // Without a line break find() gives npos and substr() takes the rest. "\n bad shape\nat x"
    // becomes "bad shape".
    auto end = text.find('\n');
    return std::string(text.substr(0, end));
}

class TorchModelRuntime final : public ModelRuntime {
public:
    explicit TorchModelRuntime(std::optional<fs::path> modulePath) : modulePath_(std::move(modulePath)) {}

    void compile(const fs::path& package, const fs::path& destination) override {
        // Read before anything is created, so a broken io.json leaves no destination folder
        // behind.
        const ModelIO io = ModelIO::read(package / "io.json");
        if (checkpointArchitecture(package / "io.json")) {
            // Nothing to compile: the cache holds the package's files, the
            // weights as a hard link where the folder allows one.
            layOutCheckpoint(package, destination);
            return;
        }
        ModelBackend& torch = backend();
        std::error_code ec;
        // create_directory() returns false without an error when the folder exists already, so
        // both results are tested. The destination must be new, or files of two models could mix.
        if (!fs::create_directory(destination, ec) || ec) {
            throw ModelLoadError::failed("the compiled model could not be created: " +
                                         (ec ? ec.message() : std::string("it exists already")));
        }
        // The inputs and outputs go in along with the module, and the result keeps the file name
        // that load() looks for.
        guarded([&] { torch.freeze(package / "model.pt", io, destination / "model.pt"); });
        fs::copy_file(package / "io.json", destination / "io.json", ec);
        if (ec) throw ModelLoadError::failed("io.json could not be copied: " + ec.message());
    }

    std::unique_ptr<LoadedModel> load(const fs::path& compiled, MLComputeUnits) override {
        ModelBackend& torch = backend();
        const ModelIO io = ModelIO::read(compiled / "io.json");
        std::unique_ptr<LoadedModel> model;
        // The cache layout has the same io.json as the package, so this test works on a cache
        // entry and on a package read in place.
        if (const auto architecture = checkpointArchitecture(compiled / "io.json")) {
            guarded([&] { model = torch.loadCheckpoint(compiled, *architecture, io); });
        } else {
            guarded([&] { model = torch.load(compiled / "model.pt", io); });
        }
        return model;
    }

private:
    static void layOutCheckpoint(const fs::path& package, const fs::path& destination) {
        std::error_code ec;
        if (!fs::create_directory(destination, ec) || ec) {
            throw ModelLoadError::failed("the compiled model could not be created: " +
                                         (ec ? ec.message() : std::string("it exists already")));
        }
        for (const char* name : {"io.json", "config.json", "preprocessor_config.json", "model.safetensors"}) {
            const fs::path from = package / name;
            if (!fs::exists(from, ec)) {
                // Only this file may be absent; a missing one of the other three stops the layout.
                if (std::string_view(name) == "preprocessor_config.json") continue;
                throw ModelLoadError::failed(std::string(name) + " is missing");
            }
            // A link takes no extra space for the weights, but both names then share one content,
            // so writing into either file in place would change the other too.
            fs::create_hard_link(from, destination / name, ec);
            if (ec) {
                // Linking fails, for example, across file systems; the error is cleared so that
                // only the copy's result is judged.
                ec.clear();
                fs::copy_file(from, destination / name, ec);
            }
            if (ec) throw ModelLoadError::failed(std::string(name) + " could not be copied: " + ec.message());
        }
    }

    template <class F>
    static void guarded(F&& body) {
        // A ModelLoadError passes through untouched and has to be caught first, or the second
        // handler would wrap its sentence in another.
        try {
            body();
        } catch (const ModelLoadError&) {
            throw;
        } catch (const std::exception& e) {
            throw ModelLoadError::failed(firstLine(e.what()));
        }
    }

    ModelBackend& backend() {
        // Held while the module is opened, so two first loads at once open it only once and the
        // second waits for the result.
        std::lock_guard guard(lock_);
        if (backend_) return *backend_;
        // A path given at construction wins; otherwise the module is searched for on first use.
        const fs::path path = modulePath_ ? *modulePath_ : torchModulePath();
        void* handle = openModelModule(path);
        using Entry = ModelBackend* (*)();
        auto entry = reinterpret_cast<Entry>(::dlsym(handle, VELK_MODEL_BACKEND_SYMBOL));
        ModelBackend* made = entry ? entry() : nullptr;
        // backend_ is still null here, so a later call tries again from the start.
        if (!made) throw ModelLoadError::failed("the model runtime " + path.filename().string() + " is not usable");
        backend_ = made;
        return *backend_;
    }

    std::optional<fs::path> modulePath_;
    std::mutex lock_;
    // Obtained from the module's entry function and never deleted here.
    ModelBackend* backend_ = nullptr;
};

}  // namespace

std::string_view toString(MLComputeUnits units) {
    for (auto [value, name] : unitNames) {
        if (value == units) return name;
    }
    // Reached only by a value outside the table.
    return "all";
}

std::optional<MLComputeUnits> computeUnitsFrom(std::string_view text) {
    for (auto [value, name] : unitNames) {
        // Exact match with case: "all" is found, "All" is not.
        if (name == text) return value;
    }
    return std::nullopt;
}

std::string_view toString(StridedArrayView::ElementType type) {
    for (auto [value, name] : typeNames) {
        if (value == type) return name;
    }
    return "float32";
}

std::optional<StridedArrayView::ElementType> elementTypeFrom(std::string_view text) {
    for (auto [value, name] : typeNames) {
        if (name == text) return value;
    }
    // Nothing instead of a default, so ModelIO::parse() can refuse the type by name.
    return std::nullopt;
}

// Stops at the first problem with a sentence saying which entry is wrong, so a ModelIO that is
// returned is complete. Fields it does not know are ignored.
ModelIO ModelIO::parse(std::string_view text) {
    const auto json = nlohmann::json::parse(text, nullptr, false);
    if (json.is_discarded() || !json.is_object()) invalid("is not a JSON object");
    auto list = [&](const char* key) -> const nlohmann::json& {
        auto found = json.find(key);
        // A missing list and one of the wrong type are refused alike; an empty list is accepted.
        if (found == json.end() || !found->is_array()) invalid(std::string("has no \"") + key + "\" list");
        return *found;
    };
    // Checks the name and its uniqueness within the set it is given. Inputs and outputs bring
    // separate sets, so an input and an output may share a name but two inputs may not.
    auto nameOf = [](const nlohmann::json& entry, std::set<std::string>& seen) {
        if (!entry.is_object() || !entry.contains("name") || !entry["name"].is_string() ||
            entry["name"].get_ref<const std::string&>().empty()) {
            invalid("has an entry without a name");
        }
        std::string name = entry["name"].get<std::string>();
        if (!seen.insert(name).second) invalid("names \"" + name + "\" twice");
        return name;
    };

    ModelIO io;
    std::set<std::string> inputNames;
    for (const auto& entry : list("inputs")) {
        Input input;
        input.name = nameOf(entry, inputNames);
        auto type = entry.find("type");
        // A missing type, one that is not text and an unknown one such as "int64" all end up empty
        // here and get the same message.
        auto parsed = type != entry.end() && type->is_string() ? elementTypeFrom(type->get<std::string>())
                                                                : std::nullopt;
        if (!parsed) invalid("gives input \"" + input.name + "\" no known type");
        input.type = *parsed;
        auto shape = entry.find("shape");
        if (shape == entry.end() || !shape->is_array()) invalid("gives input \"" + input.name + "\" no shape");
        for (const auto& size : *shape) {
            // [1, -1, 480] passes, while -2 and 1.5 are refused. Zero passes too, and an empty
            // shape gives an input without dimensions.
            if (!size.is_number_integer() || size.get<std::int64_t>() < -1) {
                invalid("gives input \"" + input.name + "\" an invalid shape");
            }
            input.shape.push_back(size.get<std::int64_t>());
        }
        io.inputs.push_back(std::move(input));
    }
    std::set<std::string> outputNames;
    for (const auto& entry : list("outputs")) io.outputs.push_back(Output{nameOf(entry, outputNames)});
    return io;
}

namespace {

// Reads no more than the size limit for settings files allows, and turns the reader's error into
// the ModelLoadError that callers expect.
std::string readIOJson(const fs::path& file) {
    try {
        return PackFileRead::read(file, PackFileRead::maxSettingsBytes);
    } catch (const PackFileError& error) {
        throw ModelLoadError::failed(error.what());
    }
}

}  // namespace

ModelIO ModelIO::read(const fs::path& file) { return parse(readIOJson(file)); }

// Has three outcomes: no "format" gives nothing and means an ordinary "model.pt" package, the
// known format gives its architecture, and anything else throws. An unknown format must not pass
// for an ordinary package, whose files it may not have.
std::optional<std::string> checkpointArchitecture(const fs::path& ioJson) {
    const auto json = nlohmann::json::parse(readIOJson(ioJson), nullptr, false);
    if (json.is_discarded() || !json.is_object()) invalid("is not a JSON object");
    auto format = json.find("format");
    if (format == json.end()) return std::nullopt;
    if (!format->is_string() || format->get_ref<const std::string&>() != hubCheckpointFormat) {
        invalid("names a format this version cannot read");
    }
    auto architecture = json.find("architecture");
    if (architecture == json.end() || !architecture->is_string() || architecture->get_ref<const std::string&>().empty()) {
        invalid("names no architecture");
    }
    return architecture->get<std::string>();
}

// The pointer leads into this prediction's own outputs, so it holds only as long as the prediction
// lives and its outputs are not changed. Null means no output has that name.
const StridedArrayView* ModelPrediction::find(std::string_view name) const {
    for (const auto& output : outputs) {
        if (output.name == name) return &output.array;
    }
    return nullptr;
}

ModelRuntime& ModelRuntime::torch() {
    // Never deleted, so loads still running on other threads at exit do not meet a destroyed
    // runtime.
    static TorchModelRuntime* shared = new TorchModelRuntime(std::nullopt);  // lives until exit, like the module
    return *shared;
}

std::unique_ptr<ModelRuntime> makeTorchRuntime(fs::path modulePath) {
    // Each runtime made here has its own lock and backend pointer, apart from the shared one.
    return std::make_unique<TorchModelRuntime>(std::move(modulePath));
}

void* openModelModule(const fs::path& path) {
    // Lazy: of the module's 285 libraries, those not linked to bind at load
    // have their functions bound at first call instead of all of them here,
    // on the first model's road (data references still bind now, and the
    // module is linked against every library it calls, so no call can find a
    // symbol missing later).
    void* handle = ::dlopen(path.c_str(), RTLD_LAZY | RTLD_LOCAL);
    if (!handle) {
        // dlerror() clears the message as it returns it, so it is called once and kept. It may be
        // null, and then the path stands in.
        const char* why = ::dlerror();
        throw ModelLoadError::failed("the model runtime could not be opened: " +
                                     std::string(why ? why : path.string()));
    }
    // The module links OpenBLAS: opened first here, it started its workers,
    // which end now as at the program's own first product. Without the
    // numeric libraries there is nothing to end; the map says so when it runs.
    try {
        // Has to come after dlopen(), since the threads it ends are started by opening the module.
        MatrixProduct::holdToOneThread();
    } catch (const std::runtime_error&) {
    }
    return handle;
}

// Looks beside the program first, then in the install layout, and last takes the build's own path
// or the bare name. Only the first two are checked for existence, so a wrong last choice shows up
// when the module is opened.
fs::path torchModulePath() {
    constexpr const char* fileName = "VelkTorch.so";
    std::error_code ec;
    // The link leads to the real program file, so a start through a symbolic link or from another
    // folder still finds the module.
    const fs::path program = fs::read_symlink("/proc/self/exe", ec);
    if (!ec) {
        const fs::path beside = program.parent_path() / fileName;
        if (fs::exists(beside, ec)) return beside;
        // Where the install rules put it: <prefix>/lib/tessmere beside <prefix>/bin.
        const fs::path installed = program.parent_path().parent_path() / "lib" / "tessmere" / fileName;
        // For /opt/app/bin/program this is /opt/app/lib/tessmere/VelkTorch.so, so the whole prefix
        // can be moved without a rebuild.
        if (fs::exists(installed, ec)) return installed;
    }
#ifdef VELK_TORCH_BUILD_MODULE
    return VELK_TORCH_BUILD_MODULE;
#else
    // A name without a slash makes dlopen() search the system's library paths.
    return fileName;
#endif
}

}  // namespace velk
