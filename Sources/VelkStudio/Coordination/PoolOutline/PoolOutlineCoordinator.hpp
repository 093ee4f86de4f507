#pragma once

#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/PoolOutline.hpp"
#include "VelkCore/Support/State/Signal.hpp"
#include "VelkStudio/Coordination/Core/Area.hpp"

namespace velk {

// The pool outline the sample list shows while a drive's pool is shown: the
// drive, the set and which folders are closed.
class PoolOutlineCoordinator {
public:
    PoolOutlineCoordinator() = default;
    PoolOutlineCoordinator(const PoolOutlineCoordinator&) = delete;
    PoolOutlineCoordinator& operator=(const PoolOutlineCoordinator&) = delete;

    // None while no drive's pool is shown. Drive pools are not browsed yet,
    // so this stays none.
    std::optional<PoolLayout> poolLayout() const { return poolLayout_; }
    void setPoolLayout(std::optional<PoolLayout> layout);
    // Opens or closes a folder of a drive's pool outline. Until drive pools
    // are browsed, a shown layout's closed set is changed in place.
    void togglePoolFolder(const std::string& drive, const std::vector<std::string>& path,
                          const std::optional<std::string>& set);
    // Raised when the pool outline changes, so the list updates.
    Signal<> poolLayoutChanged;

private:
    std::optional<PoolLayout> poolLayout_;
};

VELK_AREA(PoolOutlineCoordinator);

}  // namespace velk
