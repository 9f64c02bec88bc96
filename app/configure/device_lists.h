#pragma once
// What the Hardware page's two device lists hold: the microphones and the speakers among
// the sound devices the stack enumerates, each with its device index as item data.
#include <string>
#include <vector>

#include "stack/ua/ua.h"

namespace tvx::app {

// The page offers no more than this many devices (indexes 0 to 19).
inline constexpr int kMaxListedSoundDevices = 20;

struct DeviceListItem {
  std::string name;
  int device_index = -1;  // the item's data
};

struct DeviceList {
  std::vector<DeviceListItem> items;
  int selected = -1;  // the item of the device in use; -1 when it is not listed
};

struct DeviceLists {
  DeviceList microphones;  // devices with input channels
  DeviceList speakers;     // devices with output channels
};

// Lists the first kMaxListedSoundDevices devices; a device with both kinds of channel is
// in both lists. capture_dev and playback_dev are the devices in use (-1: the default,
// which no item stands for).
DeviceLists device_lists(const std::vector<ua::SoundDeviceInfo>& devices, int capture_dev, int playback_dev);

}  // namespace tvx::app
