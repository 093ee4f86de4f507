// The application model as the library actions' host.

#include <unordered_set>

#include "VelkStudio/Coordination/Duplicates/DuplicatesCoordinator.hpp"
#include "VelkStudio/Coordination/Core/RecordEditLink.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsCoordinator.hpp"
#include "VelkStudio/Coordination/LibraryActions/LibraryActionsHost.hpp"
#include "VelkStudio/Coordination/Core/MadeAreas.hpp"
#include "VelkStudio/Coordination/Focus/FocusCoordinator.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"

namespace velk {

// Joins the host interface to the coordinators that do the work. Each call looks its coordinator
// up through the model at that moment, so none of them is needed when the link is made.
class LibraryActionsLink final : public RecordEditLink<LibraryActionsHost> {
public:
    using RecordEditLink::RecordEditLink;

    // A virtual function cannot be a template, so each value type has its own override, and they
    // share the private edit template. `applying` is moved along because the edit takes it over;
    // the two readers are passed by reference.
    bool editWithUndo(const std::vector<std::int64_t>& ids, const Read<bool>& before, const Read<bool>& after,
                      Apply<bool> applying, const StepName& name) override {
        return edit<bool>(ids, before, after, std::move(applying), name);
    }
    bool editWithUndo(const std::vector<std::int64_t>& ids, const Read<OptionalText>& before,
                      const Read<OptionalText>& after, Apply<OptionalText> applying, const StepName& name) override {
        return edit<OptionalText>(ids, before, after, std::move(applying), name);
    }
    bool editWithUndo(const std::vector<std::int64_t>& ids, const Read<OptionalMoods>& before,
                      const Read<OptionalMoods>& after, Apply<OptionalMoods> applying, const StepName& name) override {
        return edit<OptionalMoods>(ids, before, after, std::move(applying), name);
    }
    bool setHidden(const std::vector<std::int64_t>& ids, bool hidden) override {
        return area<LibraryDataCoordinator>(model_).setHidden(ids, hidden);
    }
    // Repacks the pairs as the data coordinator's own change type, in the same order and with none
    // left out. A value of none is carried over as none.
    bool applyCategories(const ChangeList<OptionalText>& changes) override {
        std::vector<LibraryDataCoordinator::CategoryChange> items;
        items.reserve(changes.size());
        for (const auto& [id, value] : changes) items.push_back({id, value});
        return area<LibraryDataCoordinator>(model_).applyCategories(items);
    }
    // Repacked like the categories; each mood list is copied, since `changes` is const and stays
    // with the caller.
    bool applyMoods(const ChangeList<OptionalMoods>& changes) override {
        std::vector<LibraryDataCoordinator::MoodsChange> items;
        items.reserve(changes.size());
        for (const auto& [id, value] : changes) items.push_back({id, value});
        return area<LibraryDataCoordinator>(model_).applyMoods(items);
    }

    // The focus is emptied by selecting no sample.
    void clearFocus() override { area<FocusCoordinator>(model_).select(std::nullopt, false, false, false); }
    void duplicatesHid(const std::unordered_set<std::int64_t>& ids) override {
        area<DuplicatesCoordinator>(model_).hid(ids);
    }

private:
    // The coordinator's applying runs with the model alive: the undo steps
    // that hold it live in the model's history.
    template <class Value>
    bool edit(const std::vector<std::int64_t>& ids, const Read<Value>& before, const Read<Value>& after,
              Apply<Value> applying, const StepName& name) {
        // The data coordinator hands itself to the applying function, but the library actions
        // reach it through this host, so that argument is ignored. `applying` is moved into the
        // closure, which must own it: an undo step can run it long after this call has returned.
        return area<LibraryDataCoordinator>(model_).editWithUndo<Value>(
            ids, before, after,
            [applying = std::move(applying)](LibraryDataCoordinator&, const ChangeList<Value>& changes) { return applying(changes); },
            name);
    }
};

// After the duplicate search it tells of hidden samples; it reaches the
// library, focus and undo history only when an action runs.
VELK_MADE_AREA(LibraryActionsCoordinator, 6, [](AppModel& model, AppModelOptions&) {
    // The coordinator keeps a plain reference to its host, so the link must live as long as the
    // coordinator does; its ownership goes to hold() here.
    return MadeAreas::hold<LibraryActionsCoordinator>(std::make_unique<LibraryActionsLink>(model));
})

}  // namespace velk
