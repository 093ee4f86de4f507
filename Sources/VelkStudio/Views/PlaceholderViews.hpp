#pragma once

#include "VelkStudio/Views/ViewFactory.hpp"

namespace velk::ViewKinds {

// Places whose views are not built yet; each later view takes its kind into
// its own header and its registration into its own file.
inline constexpr ViewKind map{"map"};
inline constexpr ViewKind effects{"effects"};
inline constexpr ViewKind melody{"melody"};
inline constexpr ViewKind drums{"drums"};
inline constexpr ViewKind sampleEditor{"sampleEditor"};

}  // namespace velk::ViewKinds
