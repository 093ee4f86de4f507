#pragma once

#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

// An owner's observable values by name, in declaration order, for tools that
// read state generically (velkdev's reports, sweep tests). Code that reacts to
// a value uses its typed accessor (`fooObserved()`), never the name.
class ObservedList {
public:
    using Entry = std::pair<std::string_view, const ObservedBase*>;

    ObservedList() = default;
    // The entries point into the owner, so the list moves with nothing.
    ObservedList(const ObservedList&) = delete;
    ObservedList& operator=(const ObservedList&) = delete;

    const std::vector<Entry>& entries() const { return entries_; }
    const ObservedBase* find(std::string_view name) const {
        for (const auto& [entryName, value] : entries_) {
            if (entryName == name) return value;
        }
        return nullptr;
    }

    // Adds one value as the owner is made; see VELK_OBSERVED_FIELD.
    struct Registration {
        Registration(ObservedList& list, std::string_view name, const ObservedBase& value) {
            list.entries_.emplace_back(name, &value);
        }
    };

private:
    std::vector<Entry> entries_;
};

}  // namespace velk

// Declares the owner's list; must come before its VELK_OBSERVED_FIELDs.
// Leaves the class in public access.
#define VELK_OBSERVED_LIST()                                                                \
private:                                                                                    \
    ::velk::ObservedList observedList_;                                                     \
                                                                                            \
public:                                                                                     \
    const std::vector<::velk::ObservedList::Entry>& observables() const { return observedList_.entries(); }

// Declares one observable value once: its getter `name()` (a tracked read),
// its setter (true when observers were told), `nameObserved()` for typed
// change access (`nameObserved().changed()`), the member `name_` (the owner
// edits in place with `name_.modify`), and its entry in `observables()`.
// An optional fourth argument is the Notify rule. A type with a comma needs
// an alias first. Leaves the class in public access.
#define VELK_OBSERVED_FIELD(Type, name, setter, ...)                                        \
public:                                                                                     \
    const Type& name() const { return name##_.get(); }                                      \
    bool setter(Type value) { return name##_.set(std::move(value)); }                       \
    const ::velk::Observed<Type __VA_OPT__(, ) __VA_ARGS__>& name##Observed() const {       \
        return name##_;                                                                     \
    }                                                                                       \
                                                                                            \
private:                                                                                    \
    ::velk::Observed<Type __VA_OPT__(, ) __VA_ARGS__> name##_;                              \
    [[no_unique_address]] ::velk::ObservedList::Registration name##Entry_{observedList_, #name, name##_}; \
                                                                                            \
public:
