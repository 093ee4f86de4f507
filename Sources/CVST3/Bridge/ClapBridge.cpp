#include "Bridge/ClapBridge.hpp"

#include <cstring>
#include <string_view>

namespace clapbridge {

bool hasClapExtension(const char* path) {
    if (!path) return false;
    std::string_view text(path);
    while (!text.empty() && text.back() == '/') text.remove_suffix(1);
    const std::size_t slash = text.rfind('/');
    const std::string_view last = slash == std::string_view::npos ? text : text.substr(slash + 1);
    constexpr std::string_view extension = ".clap";
    if (last.size() <= extension.size()) return false;
    const std::string_view end = last.substr(last.size() - extension.size());
    for (std::size_t i = 0; i < extension.size(); ++i) {
        const char c = end[i] >= 'A' && end[i] <= 'Z' ? static_cast<char>(end[i] + 32) : end[i];
        if (c != extension[i]) return false;
    }
    return true;
}

velk_vst3_module* moduleOpen(const char*) { return nullptr; }
void moduleClose(velk_vst3_module*) {}
std::int32_t classCount(velk_vst3_module*) { return 0; }
std::int32_t classInfo(velk_vst3_module*, std::int32_t, char*, char*, char*, char*) { return 0; }
velk_vst3_effect* effectCreate(velk_vst3_module*, const char*) { return nullptr; }
void effectDestroy(velk_vst3_effect*) {}
std::int32_t parameterCount(velk_vst3_effect*) { return 0; }
std::int32_t parameterInfo(velk_vst3_effect*, std::int32_t, std::uint32_t*, std::uint16_t*, double*, std::int32_t*) {
    return 0;
}
std::int32_t parameterSet(velk_vst3_effect*, std::uint32_t, double) { return 0; }
std::int32_t stateGet(velk_vst3_effect*, std::int32_t, std::uint8_t**, std::size_t*) { return 0; }
std::int32_t stateSet(velk_vst3_effect*, std::int32_t, const std::uint8_t*, std::size_t) { return 0; }
std::int32_t prepare(velk_vst3_effect*, double, bool) { return 0; }
std::uint32_t latency(velk_vst3_effect*) { return 0; }
std::uint32_t tail(velk_vst3_effect*) { return 0; }
std::int32_t process(velk_vst3_effect*, float*, float*, std::int32_t, const std::uint32_t*, const double*,
                     std::int32_t) {
    return 0;
}

}  // namespace clapbridge
