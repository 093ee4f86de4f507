#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>

#include "VelkCore/Features/App/Diagnostics/CrashReport.hpp"
#include "VelkCore/Support/Error.hpp"

namespace velk {

class HTTPTransport;

// Why a report did not reach the report server; what() is the sentence the
// crash report sheet shows.
class CrashReportError : public Error {
public:
    enum class Kind { rejected, tooLarge, busy, unreachable };

    // `status`: the HTTP status, 0 when the answer was not HTTP.
    static CrashReportError rejected(std::int64_t status);
    static CrashReportError tooLarge();
    static CrashReportError busy();
    static CrashReportError unreachable();

    Kind kind() const noexcept { return kind_; }
    std::int64_t status() const noexcept { return status_; }
    bool operator==(const CrashReportError& other) const { return kind_ == other.kind_ && status_ == other.status_; }

private:
    CrashReportError(Kind kind, const std::string& sentence, std::int64_t status = 0)
        : Error(sentence), kind_(kind), status_(status) {}
    Kind kind_;
    std::int64_t status_;
};

namespace CrashReportUploader {

inline constexpr int timeoutSeconds = 30;

// Posts the report's text to `endpoint` and returns once the server took it
// (a 2xx answer); throws CrashReportError otherwise. A text over the limit
// is refused before anything is sent.
void send(const CrashReport& report, std::string_view appVersion, const std::string& endpoint,
          HTTPTransport& transport);

}  // namespace CrashReportUploader

// Which report is on offer, being sent or failed. `Item` has an `id()`; an
// answer for another id than the one being sent changes nothing, so a late
// answer of an earlier upload never clears or fails a newer offer.
template <class Item>
class CrashReportFlow {
public:
    using ID = std::decay_t<decltype(std::declval<const Item&>().id())>;

    const Item* offer() const {
        return std::visit([](const auto& state) -> const Item* { return state.item(); }, state_);
    }
    bool isSending() const { return std::holds_alternative<Sending>(state_); }
    std::optional<std::string> problem() const {
        if (const auto* failed = std::get_if<Failed>(&state_)) return failed->problem;
        return std::nullopt;
    }
    bool isNone() const { return std::holds_alternative<None>(state_); }

    bool show(Item item) {
        if (!isNone()) return false;
        state_ = Offered{std::move(item)};
        return true;
    }
    std::optional<Item> beginSending() {
        std::optional<Item> item = offeredOrFailed();
        if (item) state_ = Sending{*item};
        return item;
    }
    void sendFailed(const ID& id, std::string problem) {
        const auto* sending = std::get_if<Sending>(&state_);
        if (sending && sending->value.id() == id) state_ = Failed{sending->value, std::move(problem)};
    }
    std::optional<Item> sent(const ID& id) {
        const auto* sending = std::get_if<Sending>(&state_);
        if (!sending || !(sending->value.id() == id)) return std::nullopt;
        Item item = sending->value;
        state_ = None{};
        return item;
    }
    std::optional<Item> close() {
        std::optional<Item> item = offeredOrFailed();
        if (item) state_ = None{};
        return item;
    }

    bool operator==(const CrashReportFlow&) const = default;

private:
    struct None {
        const Item* item() const { return nullptr; }
        bool operator==(const None&) const = default;
    };
    struct Offered {
        Item value;
        const Item* item() const { return &value; }
        bool operator==(const Offered&) const = default;
    };
    struct Sending {
        Item value;
        const Item* item() const { return &value; }
        bool operator==(const Sending&) const = default;
    };
    struct Failed {
        Item value;
        std::string problem;
        const Item* item() const { return &value; }
        bool operator==(const Failed&) const = default;
    };

    std::optional<Item> offeredOrFailed() const {
        if (const auto* offered = std::get_if<Offered>(&state_)) return offered->value;
        if (const auto* failed = std::get_if<Failed>(&state_)) return failed->value;
        return std::nullopt;
    }

    std::variant<None, Offered, Sending, Failed> state_;
};

}  // namespace velk
