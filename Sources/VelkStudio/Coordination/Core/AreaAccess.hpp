#pragma once

#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/AreaNames.hpp"

// Defines an area's access through the root's accessor, in the root's file
// that makes the area (inside namespace velk), and names it among the areas.
#define VELK_AREA_OF(Type, accessor)                                  \
    template <>                                                       \
    Type& area<Type>(AppModel & model) { return model.accessor(); }   \
    static const ::velk::AreaNames::Registrar velkAreaName_##Type(#Type);
