/*
 * Supplies the title and the contents of each root sheet. make() hands the context and the parent
 * to the builder for the asked kind, and falls back to a plain view with a title and a Close
 * button for a kind that has none. isPlaceholder() answers from a list of its own which kinds take
 * that fallback, so the two must be changed together.
 */
#include "VelkStudio/Views/RootSheetViews.hpp"
#include "VelkStudio/Views/QtText.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>

#include "VelkStudio/Views/Collections/CollectionDescriptionSheet.hpp"
#include "VelkStudio/Views/Collections/JoinSheet.hpp"
#include "VelkStudio/Views/Collections/SamplePackSheet.hpp"
#include "VelkStudio/Views/Collections/SplitSheet.hpp"
#include "VelkStudio/Views/Devices/DeviceCollectionSheet.hpp"
#include "VelkStudio/Views/Devices/DeviceSendSheet.hpp"
#include "VelkStudio/Views/Drums/KitSheet.hpp"
#include "VelkStudio/Views/FirstRun/ContributionPromptSheet.hpp"
#include "VelkStudio/Views/FirstRun/CrashReportSheet.hpp"
#include "VelkStudio/Views/FirstRun/WelcomeSheet.hpp"
#include "VelkStudio/Views/Duplicates/DuplicatesSheet.hpp"
#include "VelkStudio/Views/LocateFolderSheet.hpp"
#include "VelkStudio/Views/Models/ModelPromptSheet.hpp"
#include "VelkStudio/Views/Updates/UpdateInstallSheet.hpp"

namespace velk {

namespace {


// A sheet whose view is not built yet: its name and a way out.
QWidget* placeholder(RootSheet sheet, const SheetContext& context, QWidget* parent) {
    auto* root = new QWidget(parent);
    // The suffix keeps this view's name apart from the dialog's, which is the bare name of the
    // sheet.
    root->setObjectName(qs(toString(sheet)) + QStringLiteral("Placeholder"));
    root->setMinimumWidth(420);
    auto* column = new QVBoxLayout(root);
    column->setContentsMargins(20, 20, 20, 20);
    column->setSpacing(16);
    column->addWidget(makeSheetTitle(std::string(RootSheetViews::title(sheet)), root));
    auto* row = new QHBoxLayout();
    row->addStretch(1);
    auto* close = new QPushButton(QStringLiteral("Close"), root);
    close->setDefault(true);
    // The callback is copied into the handler because the context is only borrowed:
    // RootDialogs::openSheet() keeps it in a local variable that is gone before anyone can click.
    // An empty callback makes the button do nothing.
    QObject::connect(close, &QPushButton::clicked, root, [dismiss = context.dismiss] {
        if (dismiss) dismiss();
    });
    row->addWidget(close);
    column->addLayout(row);
    return root;
}

}  // namespace

QWidget* makeSheetTitle(const std::string& text, QWidget* parent) {
    auto* title = new QLabel(QString::fromStdString(text), parent);
    // RootDialogs::presented() tells the title from a sheet's other labels by this name. A sheet
    // that makes its title without it is reported with an empty title and the words among its
    // texts.
    title->setObjectName(QStringLiteral("sheetTitle"));
    title->setTextFormat(Qt::PlainText);
    QFont font = title->font();
    font.setBold(true);
    // Scales the label's own font instead of setting a fixed size: 12 points become 15.
    font.setPointSizeF(font.pointSizeF() * 1.25);
    title->setFont(font);
    return title;
}

// The switch has no default, so a compiler that checks enum switches can point out a new kind
// without a title; at run time such a kind gets the empty string. The views returned refer to
// string literals and stay good for the whole run.
std::string_view RootSheetViews::title(RootSheet sheet) {
    switch (sheet) {
    case RootSheet::welcome: return "Welcome to Tessmere";
    case RootSheet::modelPrompt: return "Listening Models";
    case RootSheet::contributionPrompt: return "Share Your Labels";
    case RootSheet::duplicates: return "Find Duplicates";
    case RootSheet::kit: return "Make a Kit";
    case RootSheet::exportSamples: return "Export Samples";
    case RootSheet::join: return "Join Samples";
    case RootSheet::split: return "Split Recordings";
    case RootSheet::locateFolder: return "Locate Moved Folder";
    case RootSheet::collectionDescription: return "Collection Description";
    case RootSheet::samplePack: return "Sample Pack";
    case RootSheet::crashReport: return "Crash Report";
    case RootSheet::deviceSend: return "Send to Device";
    case RootSheet::updateInstall: return "Installing Update";
    case RootSheet::deviceCollection: return "Send Collection";
    }
    return "";
}

// A new sheet needs a case here, a title above and an entry in isPlaceholder() below. Without the
// case it still opens, with the plain view in place of its own.
QWidget* RootSheetViews::make(RootSheet sheet, const SheetContext& context, QWidget* parent) {
    switch (sheet) {
    case RootSheet::locateFolder: return makeLocateFolderSheet(context, parent);
    case RootSheet::duplicates: return makeDuplicatesSheet(context, parent);
    case RootSheet::collectionDescription: return makeCollectionDescriptionSheet(context, parent);
    case RootSheet::samplePack: return makeSamplePackSheet(context, parent);
    case RootSheet::exportSamples: return makeExportSheet(context, parent);
    case RootSheet::split: return makeSplitSheet(context, parent);
    case RootSheet::join: return makeJoinSheet(context, parent);
    case RootSheet::deviceCollection: return makeDeviceCollectionSheet(context, parent);
    case RootSheet::deviceSend: return makeDeviceSendSheet(context, parent);
    case RootSheet::modelPrompt: return makeModelPromptSheet(context, parent);
    case RootSheet::kit: return KitSheet::make(context, parent);
    case RootSheet::welcome: return makeWelcomeSheet(context, parent);
    case RootSheet::crashReport: return makeCrashReportSheet(context, parent);
    case RootSheet::contributionPrompt: return makeContributionPromptSheet(context, parent);
    case RootSheet::updateInstall: return makeUpdateInstallSheet(context, parent);
    // Each kind that title() names has a case above, so this is reached only by a kind added
    // without one. Its Close button still lets the user out of the window-modal dialog.
    default: return placeholder(sheet, context, parent);
    }
}

// False for each kind that has a case in make(), such as the kit, and true for the rest. A kind
// given a builder but not listed here would still be reported as a placeholder.
bool RootSheetViews::isPlaceholder(RootSheet sheet) {
    return sheet != RootSheet::locateFolder && sheet != RootSheet::duplicates &&
           sheet != RootSheet::collectionDescription && sheet != RootSheet::samplePack &&
           sheet != RootSheet::exportSamples && sheet != RootSheet::split && sheet != RootSheet::join &&
           sheet != RootSheet::deviceCollection && sheet != RootSheet::deviceSend &&
           sheet != RootSheet::modelPrompt && sheet != RootSheet::kit && sheet != RootSheet::welcome &&
           sheet != RootSheet::crashReport && sheet != RootSheet::contributionPrompt &&
           sheet != RootSheet::updateInstall;
}

}  // namespace velk
