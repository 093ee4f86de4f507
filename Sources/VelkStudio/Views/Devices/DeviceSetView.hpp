#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Model/Records/UsbSelection.hpp"

class QPushButton;
class QScrollArea;
class QWidget;

namespace velk {

struct AppEnvironment;
class BankCard;
class MainQueue;

// What the set view shows, for reports and tests.
struct DeviceSetShown {
    struct Cell {
        std::int64_t slot = 0;
        std::string name;
        std::string seconds;
    };
    struct Card {
        std::string title;
        std::string name;
        std::optional<std::int64_t> badge;
        std::vector<Cell> cells;
        bool renaming = false;
    };
    std::string title;
    std::optional<std::string> bank;
    std::string driveLine;
    std::vector<std::string> buttons;  // the header's, leading to trailing
    std::vector<Card> cards;
    std::optional<std::pair<std::string, std::string>> empty;  // title and text
};

// The main area while a set of a connected drive, or one bank of it, is
// selected: a header naming the set, the bank and the drive with "New
// Bank" and "Send Samples…", then one bank card per bank, or the empty
// state. Cards are made as they scroll into view, behind places of their
// own height, and kept by the bank's id, so a change of the drive's
// contents updates them in place (scroll position and rename field stay).
// The drive browser holds it; it is no place of the main window itself.
class DeviceSetView {
public:
    // The view, named "deviceSetView", owned by `parent`.
    static QWidget* make(const AppEnvironment& environment, MainQueue& queue, QWidget* parent);
    static DeviceSetView* of(QWidget* widget);
    virtual ~DeviceSetView() = default;

    // The place shown: a set (none: the unnamed one) and maybe one bank.
    virtual void showPlace(const UsbSelection& selection, const std::optional<std::string>& setName,
                           const std::optional<std::int64_t>& onlyBank) = 0;
    virtual DeviceSetShown shown() const = 0;
    // The cards made so far, in the drive's order.
    virtual std::vector<BankCard*> madeCards() const = 0;
    virtual QScrollArea* scrollArea() const = 0;
    virtual QPushButton* newBankButton() const = 0;   // the header's
    virtual QPushButton* sendButton() const = 0;
    virtual QPushButton* emptyNewBankButton() const = 0;
    virtual void renderNow() = 0;
};

}  // namespace velk
