#pragma once

#include <optional>
#include <string>
#include <variant>

namespace velk {

// Who provides a ready model feature.
struct ModelProvider {
    std::string id;    // e.g. an embedder's version tag
    std::string name;  // display name

    bool operator==(const ModelProvider&) const = default;
};

// Whether one model-backed feature can run, and if not, a user sentence why.
class Capability {
public:
    struct Ready {
        std::optional<ModelProvider> provider;
        bool operator==(const Ready&) const = default;
    };
    struct Missing {
        std::string reason;  // not present, or not looked for yet
        bool operator==(const Missing&) const = default;
    };
    struct Unavailable {
        std::string reason;
        bool operator==(const Unavailable&) const = default;
    };

    static Capability ready(std::optional<ModelProvider> provider) { return Capability(Ready{std::move(provider)}); }
    static Capability missing(std::string reason) { return Capability(Missing{std::move(reason)}); }
    static Capability unavailable(std::string reason) { return Capability(Unavailable{std::move(reason)}); }

    const std::variant<Ready, Missing, Unavailable>& value() const { return value_; }

    // Ready with a provider; ready without one is not.
    bool isReady() const { return provider().has_value(); }
    std::optional<ModelProvider> provider() const {
        if (auto* r = std::get_if<Ready>(&value_)) return r->provider;
        return std::nullopt;
    }
    std::optional<std::string> reason() const {
        if (auto* m = std::get_if<Missing>(&value_)) return m->reason;
        if (auto* u = std::get_if<Unavailable>(&value_)) return u->reason;
        return std::nullopt;
    }

    bool operator==(const Capability&) const = default;

private:
    explicit Capability(std::variant<Ready, Missing, Unavailable> value) : value_(std::move(value)) {}
    std::variant<Ready, Missing, Unavailable> value_;
};

// The five model features the application shows.
struct ModelCapabilities {
    Capability embedding;
    Capability textEncoder;
    Capability species;
    Capability noiseReduction;
    Capability language;

    bool operator==(const ModelCapabilities&) const = default;

    // Before the models were first looked for.
    static const ModelCapabilities& unresolved();
};

}  // namespace velk
