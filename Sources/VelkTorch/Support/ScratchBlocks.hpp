#pragma once

// Memory for the large temporaries of one model run. A run of the audio model
// writes some 60 MB of fresh temporaries, though far less of them live at
// once; taken from the C library each time, every page is faulted in anew (a
// fifth of the run on one core). Inside a scratch scope they come from
// mappings of their own, on huge pages where the system gives them, and a
// block freed is handed to the run's next tensor that fits; what is free when
// the scope ends goes back to the system, so nothing is held between runs.

#include <cstddef>
#include <memory>

namespace velk::torchsupport {

class ScratchBlocks;

class ScratchScope {
public:
    ScratchScope();
    ~ScratchScope();
    ScratchScope(const ScratchScope&) = delete;
    ScratchScope& operator=(const ScratchScope&) = delete;

    // Tensors of at least this many bytes that the scope's thread makes come
    // from its blocks; smaller ones, and every other thread's, do not.
    static constexpr std::size_t minimumBlock = std::size_t{256} << 10;

    // Puts the scopes' allocator in libtorch's place, once. libtorch keeps
    // its allocators in a plain table, read by every thread that makes a
    // tensor: the module does this when it is opened, before any other
    // thread may use libtorch, not at the first scope.
    static void installAllocator();

    // Mappings made so far, and the bytes mapped now (in use or free).
    std::size_t mappings() const;
    std::size_t mappedBytes() const;

private:
    std::shared_ptr<ScratchBlocks> blocks_;
    const std::shared_ptr<ScratchBlocks>* previous_;
};

// A run split across threads: the scope of the thread that started it, handed
// to the threads that take its parts, so that their large tensors come from
// the same blocks too (a part would otherwise fault its pages in anew).
class ScratchShare {
public:
    // The calling thread's scope; empty outside one.
    static ScratchShare ofThisThread();

    // Held by a thread while it runs a part of the shared run; the thread's
    // own scope, if it had one, is back when it goes.
    class Joined {
    public:
        explicit Joined(const ScratchShare& share);
        ~Joined();
        Joined(const Joined&) = delete;
        Joined& operator=(const Joined&) = delete;

    private:
        const std::shared_ptr<ScratchBlocks>* previous_;
    };

private:
    std::shared_ptr<ScratchBlocks> blocks_;
};

}  // namespace velk::torchsupport
