#include "VelkTorch/Support/ScratchBlocks.hpp"

#include <c10/core/Allocator.h>
#include <c10/core/CPUAllocator.h>
#include <sys/mman.h>

#include <cstdint>
#include <fstream>
#include <iterator>
#include <map>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <unordered_map>
#include <utility>

namespace velk::torchsupport {

namespace {

constexpr std::size_t pageSize = 4096;
constexpr std::size_t hugePage = std::size_t{2} << 20;

// Whether madvise can ask for huge pages ("never" turns them off).
bool hugePagesOffered() {
    static const bool offered = [] {
        std::ifstream in("/sys/kernel/mm/transparent_hugepage/enabled");
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        return !text.empty() && text.find("[never]") == std::string::npos;
    }();
    return offered;
}

std::size_t roundUp(std::size_t size, std::size_t unit) { return (size + unit - 1) / unit * unit; }

}  // namespace

class ScratchBlocks {
public:
    ~ScratchBlocks() {
        for (auto& [size, block] : free_) ::munmap(block, size);
    }

    // A free block of at least size bytes and at most twice that, or a new
    // mapping. Answers the block and its mapped size.
    std::pair<void*, std::size_t> take(std::size_t size) {
        // Even a quarter-megabyte block is cheaper as one huge page, zeroed
        // once, than as 64 faults; the blocks are reused within the run.
        const bool huge = hugePagesOffered();
        const std::size_t wanted = roundUp(size, huge ? hugePage : pageSize);
        {
            std::lock_guard guard(lock_);
            auto found = free_.lower_bound(wanted);
            if (found != free_.end() && found->first <= 2 * wanted) {
                auto block = *found;
                free_.erase(found);
                return {block.second, block.first};
            }
        }
        void* block = huge ? mapAligned(wanted) : ::mmap(nullptr, wanted, PROT_READ | PROT_WRITE,
                                                         MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (block == MAP_FAILED || !block) throw std::bad_alloc();
        std::lock_guard guard(lock_);
        ++mappings_;
        mapped_ += wanted;
        return {block, wanted};
    }

    void give(void* block, std::size_t size) {
        std::lock_guard guard(lock_);
        if (open_) {
            free_.emplace(size, block);
            return;
        }
        mapped_ -= size;
        ::munmap(block, size);
    }

    // The scope ended: its free blocks go back, and so will the rest as they die.
    void close() {
        std::lock_guard guard(lock_);
        open_ = false;
        for (auto& [size, block] : free_) {
            ::munmap(block, size);
            mapped_ -= size;
        }
        free_.clear();
    }

    std::size_t mappings() const {
        std::lock_guard guard(lock_);
        return mappings_;
    }
    std::size_t mapped() const {
        std::lock_guard guard(lock_);
        return mapped_;
    }

private:
    // A huge page must start on its own boundary: map one more and trim.
    static void* mapAligned(std::size_t size) {
        void* raw = ::mmap(nullptr, size + hugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (raw == MAP_FAILED) return MAP_FAILED;
        const auto start = reinterpret_cast<std::uintptr_t>(raw);
        const std::uintptr_t aligned = roundUp(start, hugePage);
        if (aligned > start) ::munmap(raw, aligned - start);
        if (start + hugePage > aligned) ::munmap(reinterpret_cast<void*>(aligned + size), start + hugePage - aligned);
        void* block = reinterpret_cast<void*>(aligned);
        ::madvise(block, size, MADV_HUGEPAGE);
        return block;
    }

    mutable std::mutex lock_;
    std::multimap<std::size_t, void*> free_;
    std::size_t mappings_ = 0, mapped_ = 0;
    bool open_ = true;
};

namespace {

thread_local const std::shared_ptr<ScratchBlocks>* scoped = nullptr;

// Stands in for libtorch's CPU allocator once installed; a thread outside a
// scope gets exactly what it got before. oneDNN frees what it took by the bare
// pointer, so a block is found again by its address.
class ScopedAllocator final : public c10::Allocator {
public:
    explicit ScopedAllocator(c10::Allocator* before) : before_(before) {}

    c10::DataPtr allocate(std::size_t size) const override {
        if (!scoped || size < ScratchScope::minimumBlock) return before_->allocate(size);
        const std::shared_ptr<ScratchBlocks>& blocks = *scoped;
        auto [data, mapped] = blocks->take(size);
        {
            std::lock_guard guard(lock_);
            out_.emplace(data, Out{blocks, mapped});
        }
        return {data, data, &release, c10::Device(c10::DeviceType::CPU)};
    }

    c10::DeleterFnPtr raw_deleter() const override { return &release; }

    static ScopedAllocator& instance() {
        // Never destroyed: tensors made through it may die as late as the process.
        static ScopedAllocator* made = [] {
            auto* allocator = new ScopedAllocator(c10::GetCPUAllocator());
            c10::SetCPUAllocator(allocator, 1);
            return allocator;
        }();
        return *made;
    }

private:
    struct Out {
        std::shared_ptr<ScratchBlocks> owner;
        std::size_t size;
    };

    static void release(void* data) {
        ScopedAllocator& self = instance();
        std::optional<Out> out;
        {
            std::lock_guard guard(self.lock_);
            if (auto found = self.out_.find(data); found != self.out_.end()) {
                out = std::move(found->second);
                self.out_.erase(found);
            }
        }
        if (out) {
            out->owner->give(data, out->size);
        } else if (auto before = self.before_->raw_deleter()) {
            before(data);
        }
    }

    c10::Allocator* before_;
    mutable std::mutex lock_;
    mutable std::unordered_map<void*, Out> out_;
};

}  // namespace

void ScratchScope::installAllocator() { ScopedAllocator::instance(); }

ScratchScope::ScratchScope() : blocks_(std::make_shared<ScratchBlocks>()), previous_(scoped) {
    ScopedAllocator::instance();
    scoped = &blocks_;
}

ScratchScope::~ScratchScope() {
    scoped = previous_;
    blocks_->close();
}

ScratchShare ScratchShare::ofThisThread() {
    ScratchShare share;
    if (scoped) share.blocks_ = *scoped;
    return share;
}

ScratchShare::Joined::Joined(const ScratchShare& share) : previous_(scoped) {
    scoped = share.blocks_ ? &share.blocks_ : nullptr;
}

ScratchShare::Joined::~Joined() { scoped = previous_; }

std::size_t ScratchScope::mappings() const { return blocks_->mappings(); }
std::size_t ScratchScope::mappedBytes() const { return blocks_->mapped(); }

}  // namespace velk::torchsupport
