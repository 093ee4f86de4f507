#pragma once

#include <memory>

#include "VelkStudio/Composition/Devices/BankCardValues.hpp"

namespace velk {

class AppModel;

// The bank cards' calls answered by the application's areas: card edits,
// sends, the devices area, focus, playback, the selection and the platform.
std::unique_ptr<BankCardCalls> makeBankCardModelCalls(AppModel& model);

}  // namespace velk
