/*
 * Splits the stack's sound devices into a microphone list and a speaker list, keeping each device
 * index as item data and marking the device in use.
 */
#include "app/configure/device_lists.h"

#include <algorithm>

namespace tvx::app {

namespace {

void append(DeviceList& list, const ua::SoundDeviceInfo& device, int index, int device_in_use) {
  // selected takes the list size before the push, which is the new item's position; for example,
  // device 3 in use and added as the second microphone gives selected 1.
  if (index == device_in_use) list.selected = static_cast<int>(list.items.size());
  list.items.push_back(DeviceListItem{device.name, index});
}

}  // namespace

DeviceLists device_lists(const std::vector<ua::SoundDeviceInfo>& devices, int capture_dev, int playback_dev) {
  DeviceLists lists;
  // Devices past the cap are dropped; an empty vector gives two empty lists with selected -1.
  const int count = std::min(static_cast<int>(devices.size()), kMaxListedSoundDevices);
  for (int index = 0; index < count; ++index) {
    const ua::SoundDeviceInfo& device = devices[static_cast<std::size_t>(index)];
    if (device.input_count != 0) append(lists.microphones, device, index, capture_dev);
    if (device.output_count != 0) append(lists.speakers, device, index, playback_dev);
  }
  return lists;
}

}  // namespace tvx::app
