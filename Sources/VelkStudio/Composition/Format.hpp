#pragma once

#include <optional>
#include <string>

namespace velk {

struct SampleRecord;

// Text forms of lengths, positions and dates shared by the views.
namespace Format {

// A length: "" for nothing, "2.50s" below 10 s, "12.3s" below a minute,
// then "3:07" and "1:02:03".
std::string duration(double seconds);
// A position along a recording: "0:05", "12:30", "1:02:03"; negative is 0.
std::string timestamp(double seconds);
// A precise position: "1:05.250", milliseconds rounded before the split.
std::string clock(double seconds);
// A relative date in words in the current locale ("yesterday", "3 weeks
// ago"); "never" without a date. `now` is seconds since 1970 (none: now).
std::string date(std::optional<double> seconds, std::optional<double> now = std::nullopt);
// The listening line of a sample: "Never heard", "Heard once · last heard …".
std::string playLine(const SampleRecord& record, std::optional<double> now = std::nullopt);

}  // namespace Format

}  // namespace velk
