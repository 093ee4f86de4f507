#pragma once

namespace velk {

// The phases of the demo-sounds download.
enum class DemoDownloadPhase { downloading, verifying };

}  // namespace velk
