#pragma once

namespace velk {

class CancelToken;

// An eventfd the token writes when it is cancelled, held for one wait (a
// poll beside a child's pidfd, libcurl's wait on its sockets), so the waiter
// wakes at once. No token, no descriptor. A waiter checks the token after
// making it: a cancel before then is seen by that check.
class CancelWaker {
public:
    explicit CancelWaker(const CancelToken* token);
    ~CancelWaker();
    CancelWaker(const CancelWaker&) = delete;
    CancelWaker& operator=(const CancelWaker&) = delete;

    // -1 without a token, or when no eventfd could be made (then failure()).
    int descriptor() const { return descriptor_; }
    // The eventfd's errno when it could not be made, else 0.
    int failure() const { return failure_; }
    bool cancelled() const;

private:
    const CancelToken* token_;
    int descriptor_ = -1;
    int failure_ = 0;
};

}  // namespace velk
