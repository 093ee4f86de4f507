#pragma once

// The send sheet's item list and its plan issues, as parts the sheet places
// and refreshes with the values its model works out.

#include <functional>
#include <memory>
#include <vector>

class QWidget;

namespace velk {

class DeviceSendSheetModel;
class DeviceSheetHost;
struct DeviceSendItemsShown;
struct DevicePlanIssue;

namespace DeviceSendSheetParts {

// The whole sheet over a host of its own (the application's, or a double).
QWidget* makeSendSheet(std::shared_ptr<DeviceSheetHost> host, std::function<void()> dismiss, QWidget* parent);

// The "Warnings" block: a badge and the sentences, scrolling beyond 80 high;
// hidden while there is no issue.
QWidget* makePlanIssuesView(QWidget* parent);
void showPlanIssues(QWidget* view, const std::vector<DevicePlanIssue>& issues);

// The list of the send's samples with its header, buttons and issues; every
// edit goes to `sheet`. `changed` runs after an edit made here.
QWidget* makeSendItems(std::shared_ptr<DeviceSendSheetModel> sheet, QWidget* parent);
void showSendItems(QWidget* view, const DeviceSendItemsShown& shown, bool canAddSelected, bool canAddFromDrums);

// The mime type of rows dragged inside the list: their offsets, one a line.
inline constexpr const char* itemOffsetsMime = "application/x-tessmere-send-offsets";

}  // namespace DeviceSendSheetParts

}  // namespace velk
