/*
 * Gives the collection tests short ways to act on a model, to read its list and to read the store
 * behind it, so a test can compare what is shown with what is saved. The accessors look their area
 * up in the open model on each call and hold nothing themselves.
 */
#pragma once

// A model over a library of five stand-in sounds, "A" to "E", with the
// collection actions and the store's collections at hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "../ModelLibrary.hpp"
#include "VelkCore/Features/Library/List/Table/SampleTable.hpp"
#include "VelkCore/Storage/Store/Areas/Collections/LibraryCollections.hpp"
#include "VelkStudio/Composition/AppServices.hpp"
#include "VelkStudio/Coordination/Collections/CollectionsCoordinator.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"
#include "VelkStudio/Coordination/Core/CollectionsState.hpp"
#include "VelkStudio/Coordination/Library/LibraryDataCoordinator.hpp"
#include "VelkStudio/Coordination/Messages/MessagesCoordinator.hpp"
#include "VelkStudio/Coordination/Undo/UndoCoordinator.hpp"

namespace velk::test {

using IDs = std::vector<std::int64_t>;
using Names = std::vector<std::string>;

struct CollectionsFixture : ::testing::Test {
    ModelLibrary library;
    // Owned by the library and null until SetUp has opened it; the helpers dereference it
    // unchecked. A test that destroys the model must call none of them afterwards.
    AppModel* model = nullptr;
    IDs ids;  // A to E

    void SetUp() override {
        // The files have to exist before the library is opened and the ids are looked up. They are
        // gathered in name order, so ids[0] is A and ids[4] is E.
        library.addFiles({"A.wav", "B.wav", "C.wav", "D.wav", "E.wav"});
        model = &library.open();
        for (const char* name : {"A", "B", "C", "D", "E"}) ids.push_back(library.idOf(name));
    }

    CollectionsCoordinator& actions() { return area<CollectionsCoordinator>(*model); }
    CollectionsState& state() { return area<CollectionsState>(*model); }
    LibraryCollections& stored() { return area<AppServices>(*model).store->collections(); }
    UndoCoordinator& undo() { return area<UndoCoordinator>(*model); }
    MessagesCoordinator& messages() { return area<MessagesCoordinator>(*model); }
    Names undoNames() { return undoStepNames(*model); }

    // The listed collection of that name; fails the test when there is none.
    CollectionRecord named(const std::string& name) {
        const auto& records = state().records();
        const auto found = std::find_if(records.begin(), records.end(),
                                        [&](const CollectionRecord& record) { return record.name == name; });
        if (found == records.end()) {
            // Marks the test as failed but does not stop it: the caller goes on with a default
            // record.
            ADD_FAILURE() << "no collection " << name;
            return {};
        }
        return *found;
    }
    bool listed(const std::string& name) const {
        const auto& records = area<CollectionsState>(*model).records();
        return std::any_of(records.begin(), records.end(),
                           [&](const CollectionRecord& record) { return record.name == name; });
    }
    // Finds the new id by name in the list, taking the first match, so names should differ within
    // a test. A creation that failed shows up as a missing name.
    std::int64_t made(const std::string& name, const IDs& members = {},
                      std::optional<std::int64_t> parent = std::nullopt) {
        actions().createCollection(name, members, parent);
        return named(name).id;
    }
    // The id must belong to a loaded sample, as the entry is dereferenced unchecked.
    bool isFavorite(std::int64_t id) const {
        return area<LibraryDataCoordinator>(*model).sampleByID()[id]->favorite;
    }
    // A trigger refusing what `when` describes, written through a
    // connection of its own.
    void refuse(const std::string& name, const std::string& when) {
        // ABORT undoes the refused statement and reports an error to the store. The condition
        // supplies the timing, table and any WHEN clause, as in "BEFORE UPDATE OF favorite ON
        // samples". The trigger stays for the rest of the test.
        runSQL(library.file(), "CREATE TRIGGER " + name + " " + when + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
    }
};

}  // namespace velk::test
