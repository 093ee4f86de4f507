#pragma once

// The drum and melody states live with the other state objects.
#include "VelkCore/State/Music/DrumState.hpp"
#include "VelkCore/State/Music/MelodyState.hpp"
