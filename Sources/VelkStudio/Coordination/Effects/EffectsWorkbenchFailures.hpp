#pragma once

#include <cstdint>
#include <exception>
#include <optional>
#include <string>
#include <vector>

namespace velk {

// The drawer's sentences about failed and finished work.
namespace EffectsFailures {

// The user sentence of a failure; none for a cancellation, which is never
// reported.
std::optional<std::string> sentence(const std::exception_ptr& failure);

std::string bouncing(std::int64_t number, std::int64_t total);
std::string bounced(std::int64_t saved, std::int64_t total);
std::string canceledBounce(std::int64_t saved, std::int64_t total);
// The listed failure lines, then how many more failed; none without failures.
std::optional<std::string> summary(const std::vector<std::string>& lines, std::int64_t failures);

}  // namespace EffectsFailures

}  // namespace velk
