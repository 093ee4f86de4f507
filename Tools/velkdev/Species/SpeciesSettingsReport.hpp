#pragma once

#include <nlohmann/json_fwd.hpp>

class QWidget;

namespace velkdev {

// What the settings window's Species tab shows: {model, place, finding,
// problem, caption}.
nlohmann::ordered_json speciesSettingsContent(QWidget* page);

}  // namespace velkdev
