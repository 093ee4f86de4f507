#pragma once

#include <any>
#include <map>
#include <typeindex>

namespace velk {

// What the menu rules read of the model, one value per area: each area
// declares its own facts type beside its menu entries and reads it from the
// model itself, so a new area adds a type instead of fields to a shared one.
class MenuFacts {
public:
    // The area's facts, or a default value when nothing filled them.
    template <class T>
    const T& get() const {
        if (const auto found = values_.find(typeid(T)); found != values_.end()) return std::any_cast<const T&>(found->second);
        static const T none{};
        return none;
    }
    // The area's facts to fill, made default the first time.
    template <class T>
    T& edit() {
        auto& value = values_[typeid(T)];
        if (!value.has_value()) value = T{};
        return std::any_cast<T&>(value);
    }

private:
    std::map<std::type_index, std::any> values_;
};

}  // namespace velk
