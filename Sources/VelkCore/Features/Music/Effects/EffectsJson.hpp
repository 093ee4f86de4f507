#pragma once

#include <string>
#include <string_view>

#include "VelkCore/Features/Music/Effects/EffectSlot.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk {

// A plug-in document that could not be read (a missing key, a wrong type, a
// bad URL, UUID or Base64 text, a number out of range) or written (a value
// that is not finite). The sentence names the key's place in the document.
class EffectsJsonError : public Error {
public:
    enum class Case { unreadable, unwritable };
    EffectsJsonError(Case which, const std::string& sentence) : Error(sentence), case_(which) {}
    Case errorCase() const noexcept { return case_; }

private:
    Case case_;
};

// The one JSON form of the plug-in records, shared by the catalogue, the
// host's job files and the live messages. Readers ignore keys they do not
// know; every failure is an EffectsJsonError.
namespace EffectsJson {

std::string encode(const VST3Plugin& plugin);
std::string encode(const VST3Parameter& parameter);
std::string encode(const EffectSlot& slot);

VST3Plugin decodePlugin(std::string_view text);
VST3Parameter decodeParameter(std::string_view text);
EffectSlot decodeSlot(std::string_view text);

}  // namespace EffectsJson

}  // namespace velk
