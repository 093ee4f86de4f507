#include "VelkStudio/App/ThreadsAhead.hpp"

#include <QThreadPool>

#include <latch>
#include <memory>

#include "VelkCore/Support/Concurrency/BoundedConcurrency.hpp"

namespace velk::ThreadsAhead {

void start() {
    detail::startSharedPool();
    QThreadPool* pool = QThreadPool::globalInstance();
    pool->setExpiryTimeout(-1);
    const int count = pool->maxThreadCount() - pool->activeThreadCount();
    if (count <= 0) return;
    // Each job holds its thread until every job has one, so the pool starts
    // all its threads instead of reusing the first.
    auto all = std::make_shared<std::latch>(count);
    for (int i = 0; i < count; ++i) pool->start([all] { all->arrive_and_wait(); });
}

}  // namespace velk::ThreadsAhead
