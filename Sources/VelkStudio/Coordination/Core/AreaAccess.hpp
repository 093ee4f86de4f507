#pragma once

#include "VelkStudio/Coordination/AppModel.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

// Defines an area's access through the root's accessor, in the root's file
// that makes the area (inside namespace velk).
#define VELK_AREA_OF(Type, accessor) \
    template <>                      \
    Type& area<Type>(AppModel & model) { return model.accessor(); }
