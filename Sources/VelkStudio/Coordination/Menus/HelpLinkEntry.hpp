#pragma once

#include <functional>
#include <string>

#include "VelkStudio/Coordination/Menus/MenuRegistry.hpp"

namespace velk {

// A Help item that opens an address made when it is chosen; when nothing on
// the desktop opens it, the status line says so and names the address.
MenuEntry helpLinkEntry(std::string id, int group, int order, std::string title, std::function<std::string()> address);

}  // namespace velk
