/*
 * Keeps an eventfd registered with a cancel token for one wait, so that a cancel ends a blocked
 * poll.
 */
#include "VelkCore/Support/Concurrency/CancelWaker.hpp"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cerrno>

#include "VelkCore/Support/Concurrency/CancelToken.hpp"

namespace velk {

CancelWaker::CancelWaker(const CancelToken* token) : token_(token) {
    if (!token_) return;
    descriptor_ = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (descriptor_ < 0) {
        failure_ = errno;
        return;
    }
    token_->addWaker(descriptor_);
}

CancelWaker::~CancelWaker() {
    if (descriptor_ < 0) return;
    // Unregistering takes the lock cancel() writes under, so no write can reach a closed or reused
    // number.
    token_->removeWaker(descriptor_);
    ::close(descriptor_);
}

bool CancelWaker::cancelled() const { return token_ && token_->isCancelled(); }

}  // namespace velk
