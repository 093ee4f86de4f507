#include "VelkStudio/Composition/SpokenDescriptions.hpp"

#include "VelkCore/Support/Text/Plural.hpp"

namespace velk::SpokenDescriptions {

std::string soundMap(std::int64_t shown, std::int64_t total, std::int64_t groups,
                     const std::optional<std::string>& selected, const std::optional<std::string>& group) {
    const std::string samples = Plural::count(total, "%lld sample", "%lld samples");
    const std::string groupsText = Plural::count(groups, "%lld group", "%lld groups");
    std::string text;
    if (shown == total) {
        text += samples;
        text += " in ";
    } else {
        text += Plural::grouped(shown);
        text += " of ";
        text += samples;
        text += " shown, in ";
    }
    text += groupsText;
    text += '.';
    if (!selected) {
        text += " Nothing selected.";
        return text;
    }
    text += " Selected: ";
    text += *selected;
    if (group) {
        text += ", in the group ";
        text += *group;
    }
    text += '.';
    return text;
}

}  // namespace velk::SpokenDescriptions
