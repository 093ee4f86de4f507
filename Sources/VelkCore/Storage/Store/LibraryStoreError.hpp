#pragma once

#include "VelkCore/Support/Error.hpp"

namespace velk {

// The store's own error: the sample an operation writes for has no row any more.
class LibraryStoreError : public Error {
public:
    enum class Kind { sampleGone };

    static LibraryStoreError sampleGone() { return LibraryStoreError(Kind::sampleGone); }
    Kind kind() const noexcept { return kind_; }
    // All values are equal: there is only one case.
    bool operator==(const LibraryStoreError&) const noexcept { return true; }

private:
    explicit LibraryStoreError(Kind kind) : Error("That sample is no longer in the library."), kind_(kind) {}
    Kind kind_;
};

}  // namespace velk
