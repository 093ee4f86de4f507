/*
 * Turns the updater's state into one of two faces of the install sheet: ready to restart, or still
 * installing with a progress bar.
 */
#include "VelkStudio/Composition/Window/UpdateInstallSheetValues.hpp"

#include "VelkCore/Features/Updates/UpdateActivity.hpp"
#include "VelkCore/Model/Product/ProductIdentity.hpp"

namespace velk::UpdateInstallSheetValues {

Look look(const UpdateActivity& activity) {
    const std::string product(ProductIdentity::name);
    Look look;
    look.ready = activity.isReady();
    if (look.ready) {
        look.title = product + " is ready to restart";
        look.showsProgress = false;
        look.message = activity.readyMessage();
        // Returning here leaves the fraction and the label empty, as there is no bar to use them.
        return look;
    }
    look.title = "Updating " + product;
    look.fraction = activity.installFraction();
    look.progressLabel = activity.installMessage();
    look.message = activity.installMessage();
    return look;
}

}  // namespace velk::UpdateInstallSheetValues
