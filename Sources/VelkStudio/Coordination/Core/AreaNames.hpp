#pragma once

#include <string_view>

namespace velk::AreaNames {

// The type names of the areas the root makes, one per `VELK_AREA_OF`, so a
// placeholder waiting for a later area can be told that its area exists.
void add(std::string_view type);
bool registered(std::string_view type);

struct Registrar {
    explicit Registrar(std::string_view type) { add(type); }
};

}  // namespace velk::AreaNames
