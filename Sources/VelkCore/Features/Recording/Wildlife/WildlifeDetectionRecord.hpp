#pragma once

// The detection record lives with the other species records, where the
// stored occurrences keep their best window as one.
#include "VelkCore/Model/Records/WildlifeKinds.hpp"
