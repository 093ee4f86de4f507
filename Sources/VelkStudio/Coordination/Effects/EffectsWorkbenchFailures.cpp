/*
 * Builds the texts a bounce shows, from exceptions and from counts, and keeps no state. An empty
 * optional means there is nothing to tell the user. The bounce turns each failed write into a
 * sentence, collects a capped list of them, and passes that list with the full failure count to
 * the summary.
 */
#include "VelkStudio/Coordination/Effects/EffectsWorkbenchFailures.hpp"

#include "VelkCore/Support/Error.hpp"

namespace velk::EffectsFailures {

// The pointer must hold an exception, since rethrowing is how its type is found.
std::optional<std::string> sentence(const std::exception_ptr& failure) {
    try {
        std::rethrow_exception(failure);
    } catch (const CancellationError&) {
        return std::nullopt;
    } catch (const Error& error) {
        return std::string(error.what());
    } catch (const std::exception& error) {
        // Errors of the file system and the standard library carry their own text.
        return std::string(error.what());
    }
}

std::string bouncing(std::int64_t number, std::int64_t total) {
    return "Bouncing " + std::to_string(number) + " of " + std::to_string(total) + "\u2026";
}

std::string bounced(std::int64_t saved, std::int64_t total) {
    return "Bounced " + std::to_string(saved) + " of " + std::to_string(total) + " samples.";
}

std::string canceledBounce(std::int64_t saved, std::int64_t total) {
    return "Canceled. Bounced " + std::to_string(saved) + " of " + std::to_string(total) +
           " samples; saved copies were kept.";
}

std::optional<std::string> summary(const std::vector<std::string>& lines, std::int64_t failures) {
    if (failures == 0) return std::nullopt;
    std::string text;
    for (const std::string& line : lines) {
        if (!text.empty()) text += '\n';
        text += line;
    }
    // With 5 failures and 3 listed lines this is 2, and the text ends with "… and 2 more
    // failures."; at 0 nothing is added.
    const auto beyond = failures - static_cast<std::int64_t>(lines.size());
    if (beyond > 0) text += "\n\u2026 and " + std::to_string(beyond) + " more failures.";
    return text;
}

}  // namespace velk::EffectsFailures
