#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_set>
#include <utility>
#include <vector>

#include "VelkStudio/Coordination/Core/RecordEditHost.hpp"

namespace velk {

struct SampleRecord;

// What the library actions need of the rest of the application model: the
// record edits and the undoable edit they share, which the root keeps.
class LibraryActionsHost : public RecordEditHost {
public:
    template <class Value>
    using ChangeList = std::vector<std::pair<std::int64_t, Value>>;
    template <class Value>
    using Read = std::function<Value(const SampleRecord&)>;
    template <class Value>
    using Apply = std::function<bool(const ChangeList<Value>&)>;
    using OptionalText = std::optional<std::string>;
    using OptionalMoods = std::optional<std::vector<std::string>>;
    using StepName = std::function<std::string(std::int64_t count)>;

    // The undoable edit every list action shares: the pairs whose `before`
    // and `after` differ are applied and recorded as one step named by the
    // count changed. False when nothing changed or applying failed.
    virtual bool editWithUndo(const std::vector<std::int64_t>& ids, const Read<bool>& before, const Read<bool>& after,
                              Apply<bool> applying, const StepName& name) = 0;
    virtual bool editWithUndo(const std::vector<std::int64_t>& ids, const Read<OptionalText>& before,
                              const Read<OptionalText>& after, Apply<OptionalText> applying,
                              const StepName& name) = 0;
    virtual bool editWithUndo(const std::vector<std::int64_t>& ids, const Read<OptionalMoods>& before,
                              const Read<OptionalMoods>& after, Apply<OptionalMoods> applying,
                              const StepName& name) = 0;
    // Database first, then memory, then one publication; false (nothing
    // changed in memory) without a store, for an empty list or on a failed
    // write, which is shown.
    virtual bool setHidden(const std::vector<std::int64_t>& ids, bool hidden) = 0;
    virtual bool applyCategories(const ChangeList<OptionalText>& changes) = 0;
    virtual bool applyMoods(const ChangeList<OptionalMoods>& changes) = 0;

    // The focus leaves the sample it is on.
    virtual void clearFocus() = 0;
    // Samples the user hid leave the duplicate groups.
    virtual void duplicatesHid(const std::unordered_set<std::int64_t>& ids) = 0;
};

}  // namespace velk
