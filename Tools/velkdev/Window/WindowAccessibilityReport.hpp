#pragma once

// What a screen reader is told about the sample list's first rows, for
// `velkdev window --accessibility N`.

#include <nlohmann/json_fwd.hpp>

#include <optional>
#include <string>

class QWidget;

namespace velkdev {

// [{"row", "cells": [{"column", "value", "label", "leaves": [{"role", "label",
// "enabled"}]}]}] for the first `count` rows of the list view `table`, read
// through QAccessible; null without a count.
nlohmann::ordered_json accessibilityReport(QWidget* table, const std::optional<std::string>& count);

}  // namespace velkdev
