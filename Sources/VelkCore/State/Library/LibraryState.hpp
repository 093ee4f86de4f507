#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "VelkCore/Features/Library/List/Filtering/ExampleQuery.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryView.hpp"
#include "VelkCore/Features/Library/List/Filtering/LibraryViewMode.hpp"
#include "VelkCore/Support/State/Observed.hpp"

namespace velk {

// What the user has chosen for the library list, the search field and the
// main view. The four input setters compare, store, then call the inputs
// callback the application model installed. Main thread only.
class LibraryState {
public:
    using ViewModeChanged = std::function<void(ViewMode from, ViewMode to)>;
    using InputsChanged = std::function<void()>;

    explicit LibraryState(LibraryInputs inputs = {});

    void onViewModeChanged(ViewModeChanged callback) { viewModeChanged_ = std::move(callback); }
    void onInputsChanged(InputsChanged callback) { inputsChanged_ = std::move(callback); }

    const LibraryInputs& inputs() const { return inputs_.get(); }
    const SearchMode& search() const { return search_.get(); }
    bool textSearchAvailable() const { return textSearchAvailable_.get(); }
    const std::vector<std::string>& searchCaptions() const { return searchCaptions_.get(); }
    std::int64_t searchFocusRequests() const { return searchFocusRequests_.get(); }
    ViewMode viewMode() const { return viewMode_.get(); }

    // Readers of single inputs; each reads (and so observes) the whole inputs.
    LibraryInputsKey key() const { return inputs().key(); }
    SmartFilter smartFilterValue() const { return inputs().smart; }
    const DescriptorFilter& descriptorFilterValue() const { return inputs().descriptor; }
    bool descriptorFilterIsActive() const { return inputs().descriptor.isActive(); }
    const std::optional<std::string>& tagFilterValue() const { return inputs().tag; }
    const std::optional<std::string>& folderSelectionValue() const { return inputs().folderSelection; }
    std::optional<std::uint64_t> shuffleSeedValue() const { return inputs().shuffleSeed; }
    const LibrarySortChoice& sortChoice() const { return inputs().sort; }
    const std::optional<UsbSelection>& usbSelectionValue() const { return inputs().usb; }
    std::optional<std::int64_t> collectionSelectionValue() const { return inputs().collectionID; }
    // The typed text; empty during a search by example.
    const std::string& searchTextValue() const { return search().text(); }

    // Direct writes: observers are told, the inputs callback is never run.
    void setInputs(LibraryInputs inputs) { inputs_.set(std::move(inputs)); }
    void modifyInputs(const std::function<void(LibraryInputs&)>& change) { inputs_.modify(change); }
    void setSearch(SearchMode search) { search_.set(std::move(search)); }
    void modifySearch(const std::function<void(SearchMode&)>& change) { search_.modify(change); }
    void setTextSearchAvailable(bool available) { textSearchAvailable_.set(available); }
    void setSearchCaptions(std::vector<std::string> captions) { searchCaptions_.set(std::move(captions)); }
    void setSearchFocusRequests(std::int64_t requests) { searchFocusRequests_.set(requests); }
    // The search field takes the focus; wraps at the top.
    void bumpSearchFocus();

    // Nothing when the mode is current; otherwise stored, then the callback
    // gets the old and the new mode.
    void setViewMode(ViewMode mode);
    // Compare, store, call back; an equal value does nothing at all.
    void setDescriptorFilter(DescriptorFilter filter);
    void setFolderSelection(std::optional<std::string> folder);
    void setShuffleSeed(std::optional<std::uint64_t> seed);
    // Choosing a sort also ends a shuffle.
    void setSort(LibrarySortChoice sort);

    std::vector<std::pair<std::string_view, const ObservedBase*>> observables() const;

private:
    void inputsDidChange();

    Observed<LibraryInputs, Notify::always> inputs_;
    Observed<SearchMode, Notify::always> search_;
    Observed<bool> textSearchAvailable_;
    Observed<std::vector<std::string>> searchCaptions_;
    Observed<std::int64_t> searchFocusRequests_;
    Observed<ViewMode> viewMode_{ViewMode::library};
    ViewModeChanged viewModeChanged_;
    InputsChanged inputsChanged_;
};

}  // namespace velk
