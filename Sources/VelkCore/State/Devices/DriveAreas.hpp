#pragma once

#include <optional>
#include <string>
#include <vector>

#include "VelkCore/Features/Devices/Drives/DeviceDrive.hpp"
#include "VelkCore/Features/Library/List/Sidebar/SidebarSelection.hpp"
#include "VelkCore/Model/Records/SampleRecord.hpp"
#include "VelkCore/Model/Records/UsbSelection.hpp"

namespace velk {

class CardLister;
class DevicesState;
struct DeviceContents;

// Where the samples of connected cards lie and which of them an area of a
// card holds: read from the devices state; only per-set pools are looked up
// on the card itself.
namespace DriveAreas {

// The folders of a drive that are library roots, as plain paths: the device
// root, or, for a device with a pool in every set, each set's existing pool
// folder in set order (`contents` gives the sets; none: no roots).
std::vector<std::string> sampleRoots(const DeviceDrive& drive, const DeviceContents* contents, CardLister& lister);
std::vector<std::string> sampleRoots(const DeviceDrive& drive, const DevicesState& devices, CardLister& lister);

// The first connected drive one of whose roots is `rootPath` exactly.
std::optional<DeviceDrive> driveHoldingSample(const std::string& rootPath, const DevicesState& devices,
                                              CardLister& lister);

// Whether the place still exists on its connected drive.
bool isAvailable(const UsbSelection& selection, const DevicesState& devices);

// The records of the area, in the order of the devices state's samples;
// empty when the drive is not connected. Set names compare ignoring case.
std::vector<SampleRecord> usbSamples(const UsbSelection& selection, const DevicesState& devices,
                                     CardLister& lister);

// What the sidebar falls back to when the selected place is gone: its set,
// the whole pool, else all samples. None while the place is there.
std::optional<SidebarSelection> repairedSelection(const UsbSelection& selection, const DevicesState& devices);

}  // namespace DriveAreas
}  // namespace velk
