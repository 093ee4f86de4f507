/*
 * Builds the transform setup and the two half-window tables for one length, and hands out a
 * process-wide instance each for 4096 and 1024 samples.
 */
#include "VelkCore/Features/Audio/Descriptors/SharedDescriptorTables.hpp"

#include "VelkCore/Features/Audio/FrontEnd/LogMelExtractor.hpp"
#include "VelkCore/Features/Audio/FrontEnd/SharedDFT.hpp"

namespace velk {

SharedDescriptorTables::SharedDescriptorTables(std::int64_t length)
    : nFFT(length), dftSetup(SharedDFT::Cache::shared().setup(length, true)) {
    SharedLogMelTables::halfHannWindow(length, wEven, wOdd);
}

const SharedDescriptorTables& SharedDescriptorTables::shared() {
    // Built once, on the first call, even when threads race for it; it is not deleted, so
    // references stay valid through program exit.
    static const SharedDescriptorTables* instance = new SharedDescriptorTables(4096);
    return *instance;
}

const SharedDescriptorTables& SharedDescriptorTables::sharedShort() {
    static const SharedDescriptorTables* instance = new SharedDescriptorTables(1024);
    return *instance;
}

}  // namespace velk
