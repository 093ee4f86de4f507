#pragma once

namespace velk {

// The crash-report offer behind its sheet, one per application. The
// crash-report coordination adds the flow, the store and the collector.
class CrashReportState {};

}  // namespace velk
