#include "VelkCore/Features/Library/Export/TrainingExport.hpp"

namespace velk {

TrainingExportError TrainingExportError::cannotCreateFolder(const std::string& reason) {
    return TrainingExportError(Kind::cannotCreateFolder, "Could not create the export folder: " + reason);
}

TrainingExportError TrainingExportError::changedDuringExport() {
    return TrainingExportError(Kind::changedDuringExport,
                               "The library changed while exporting. Try again once indexing has finished.");
}

namespace TrainingExport {

Summary write(LibraryStore&, const std::filesystem::path&, bool, double) {
    throw Error("Training data export is not available yet.");
}

}  // namespace TrainingExport

}  // namespace velk
