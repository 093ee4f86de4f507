#include "VelkStudio/Coordination/PoolOutline/PoolOutlineCoordinator.hpp"

namespace velk {

void PoolOutlineCoordinator::setPoolLayout(std::optional<PoolLayout> layout) {
    if (layout == poolLayout_) return;
    poolLayout_ = std::move(layout);
    poolLayoutChanged.emit();
}

void PoolOutlineCoordinator::togglePoolFolder(const std::string& drive, const std::vector<std::string>& path,
                                              const std::optional<std::string>& set) {
    if (!poolLayout_ || poolLayout_->drive != drive || poolLayout_->set != set) return;
    PoolLayout layout = *poolLayout_;
    const std::string key = PoolOutline::key(path);
    if (!layout.closed.erase(key)) layout.closed.insert(key);
    setPoolLayout(std::move(layout));
}

}  // namespace velk
