#pragma once

namespace velk::test {

// Counts the threads that the constructing thread starts (pthread_create,
// which std::thread and QThread both reach) while the object lives. Starting
// a thread waits for the dynamic loader's lock, which a thread opening a large
// library holds for a second, so the window's thread must start none while a
// model loads. Sanitizer builds leave pthread_create to their runtimes:
// there, available() is false and nothing is counted.
class ThreadStarts {
public:
    ThreadStarts();
    ~ThreadStarts();
    ThreadStarts(const ThreadStarts&) = delete;
    ThreadStarts& operator=(const ThreadStarts&) = delete;

    static bool available();
    int count() const;
};

}  // namespace velk::test
