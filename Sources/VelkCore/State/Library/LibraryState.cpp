/*
 * Writes the user's list choices and passes real changes on to the installed callbacks. Each input
 * setter compares with the held value itself, because `inputs_` is declared Notify::always and an
 * equal write would be announced too. The new value is stored before the callback runs, so a
 * callback that reads the inputs finds the new state.
 */
#include "VelkCore/State/Library/LibraryState.hpp"

#include "VelkCore/Support/DataStructures/WrappingCounter.hpp"

namespace velk {

LibraryState::LibraryState(LibraryInputs inputs) { inputs_.set(std::move(inputs)); }

void LibraryState::bumpSearchFocus() {
    searchFocusRequests_.set(wrappingIncrement(searchFocusRequests_.untracked()));
}

void LibraryState::setViewMode(ViewMode mode) {
    const ViewMode old = viewMode_.untracked();
    // `old` has to be read before this line, which overwrites it; the result of the write tells
    // whether the mode differed.
    if (!viewMode_.set(mode)) return;
    if (viewModeChanged_) viewModeChanged_(old, mode);
}

void LibraryState::inputsDidChange() {
    if (inputsChanged_) inputsChanged_();
}

void LibraryState::setDescriptorFilter(DescriptorFilter filter) {
    if (inputs_.untracked().descriptor == filter) return;
    inputs_.modify([&](LibraryInputs& inputs) { inputs.descriptor = std::move(filter); });
    inputsDidChange();
}

void LibraryState::setFolderSelection(std::optional<std::string> folder) {
    if (inputs_.untracked().folderSelection == folder) return;
    inputs_.modify([&](LibraryInputs& inputs) { inputs.folderSelection = std::move(folder); });
    inputsDidChange();
}

void LibraryState::setShuffleSeed(std::optional<std::uint64_t> seed) {
    if (inputs_.untracked().shuffleSeed == seed) return;
    inputs_.modify([&](LibraryInputs& inputs) { inputs.shuffleSeed = seed; });
    inputsDidChange();
}

void LibraryState::setSort(LibrarySortChoice sort) {
    if (inputs_.untracked().sort == sort) return;
    inputs_.modify([&](LibraryInputs& inputs) { inputs.sort = sort; });
    // Cleared before the callback, which so sees the new sort and the ended shuffle together and
    // runs once, although `inputs_` is modified twice.
    if (inputs_.untracked().shuffleSeed) inputs_.modify([](LibraryInputs& inputs) { inputs.shuffleSeed.reset(); });
    inputsDidChange();
}

std::vector<std::pair<std::string_view, const ObservedBase*>> LibraryState::observables() const {
    return {{"inputs", &inputs_},
            {"search", &search_},
            {"textSearchAvailable", &textSearchAvailable_},
            {"searchCaptions", &searchCaptions_},
            {"searchFocusRequests", &searchFocusRequests_},
            {"viewMode", &viewMode_}};
}

}  // namespace velk
