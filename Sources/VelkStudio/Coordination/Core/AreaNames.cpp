/*
 * Holds one program-wide set of type names, built on first use, so registrars in other sources can
 * add during static initialization.
 */
#include "VelkStudio/Coordination/Core/AreaNames.hpp"

#include <functional>
#include <set>
#include <string>

namespace velk::AreaNames {

namespace {
std::set<std::string, std::less<>>& names() {
    static std::set<std::string, std::less<>> all;
    return all;
}
}  // namespace

void add(std::string_view type) { names().emplace(type); }

bool registered(std::string_view type) { return names().contains(type); }

}  // namespace velk::AreaNames
