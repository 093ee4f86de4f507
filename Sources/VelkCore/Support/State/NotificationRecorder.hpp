#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

// Writes down, by name and in order, which observable fields notified: for
// tools and tests that report what an operation told its observers.
class NotificationRecorder {
public:
    explicit NotificationRecorder(const std::vector<std::pair<std::string_view, const ObservedBase*>>& fields) {
        for (const auto& [name, field] : fields) {
            connections_.push_back(field->changed().connect([this, name = std::string(name)] { names_.push_back(name); }));
        }
    }
    NotificationRecorder(const NotificationRecorder&) = delete;
    NotificationRecorder& operator=(const NotificationRecorder&) = delete;

    const std::vector<std::string>& names() const { return names_; }
    // The names so far, and a fresh start.
    std::vector<std::string> take() { return std::exchange(names_, {}); }

private:
    std::vector<std::string> names_;
    std::vector<Signal<>::Connection> connections_;
};

}  // namespace velk
