#pragma once

#include <cstddef>
#include <functional>
#include <memory>
#include <utility>
#include <vector>

namespace velk {

// A list of callbacks called in the order they were connected. Connections
// are scoped: dropping one disconnects it, also from inside an emission (its
// own or another's). A callback connected during an emission is first called
// by the next emission. Main thread only; nothing is locked.
template <class... Args>
class Signal {
    struct Slot {
        std::function<void(Args...)> call;
        bool connected = true;
    };
    struct Slots {
        std::vector<std::shared_ptr<Slot>> list;
    };

public:
    // Disconnects when destroyed or reset; a connection may outlive its signal.
    class Connection {
    public:
        Connection() = default;
        Connection(Connection&& other) noexcept = default;
        Connection& operator=(Connection&& other) noexcept {
            if (this != &other) {
                disconnect();
                slots_ = std::move(other.slots_);
                slot_ = std::move(other.slot_);
            }
            return *this;
        }
        Connection(const Connection&) = delete;
        Connection& operator=(const Connection&) = delete;
        ~Connection() { disconnect(); }

        bool isConnected() const { return slot_ && slot_->connected && !slots_.expired(); }

        void disconnect() {
            if (!slot_) return;
            slot_->connected = false;
            if (auto slots = slots_.lock()) {
                auto& list = slots->list;
                std::erase(list, slot_);
            }
            slot_.reset();
            slots_.reset();
        }

    private:
        friend class Signal;
        Connection(std::weak_ptr<Slots> slots, std::shared_ptr<Slot> slot)
            : slots_(std::move(slots)), slot_(std::move(slot)) {}

        std::weak_ptr<Slots> slots_;
        std::shared_ptr<Slot> slot_;
    };

    Signal() = default;
    Signal(const Signal&) = delete;
    Signal& operator=(const Signal&) = delete;

    [[nodiscard]] Connection connect(std::function<void(Args...)> call) {
        auto slot = std::make_shared<Slot>(Slot{std::move(call), true});
        slots_->list.push_back(slot);
        return Connection(slots_, std::move(slot));
    }

    // Calls every callback connected when the emission starts and still
    // connected when its turn comes. The list is copied first, so callbacks
    // may connect, disconnect or drop the signal's other connections.
    void emit(Args... args) const {
        if (slots_->list.empty()) return;
        const auto snapshot = slots_->list;
        for (const auto& slot : snapshot)
            if (slot->connected) slot->call(args...);
    }

    std::size_t connectionCount() const { return slots_->list.size(); }

private:
    std::shared_ptr<Slots> slots_ = std::make_shared<Slots>();
};

}  // namespace velk
