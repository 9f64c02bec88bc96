// The Hardware page's two lists as computed from the stack's enumeration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/configure/device_lists.h"

namespace tvx::app {
namespace {

ua::SoundDeviceInfo device(std::string name, unsigned inputs, unsigned outputs) {
  return ua::SoundDeviceInfo{std::move(name), inputs, outputs, 48000};
}

std::vector<int> indexes(const DeviceList& list) {
  std::vector<int> found;
  for (const DeviceListItem& item : list.items) found.push_back(item.device_index);
  return found;
}

TEST(DeviceLists, MicrophonesHaveInputsSpeakersOutputsAndADuplexDeviceIsInBoth) {
  const std::vector<ua::SoundDeviceInfo> devices = {
      device("Mic only", 1, 0), device("Speaker only", 0, 2), device("Headset", 1, 2), device("Nothing", 0, 0)};
  // Capture device 2 and playback device 1; `selected` is a position in each list, not a device
  // index. The microphone list holds devices 0 and 2, so device 2 is at position 1. The speaker
  // list holds devices 1 and 2, so device 1 is at position 0. "Nothing" has neither inputs nor
  // outputs and is in neither list.
  const DeviceLists lists = device_lists(devices, 2, 1);
  EXPECT_EQ(indexes(lists.microphones), (std::vector<int>{0, 2}));
  EXPECT_EQ(indexes(lists.speakers), (std::vector<int>{1, 2}));
  EXPECT_EQ(lists.microphones.items[1].name, "Headset");
  EXPECT_EQ(lists.speakers.items[1].name, "Headset");
  EXPECT_EQ(lists.microphones.selected, 1);  // the headset, device 2
  EXPECT_EQ(lists.speakers.selected, 0);     // the speaker, device 1
}

TEST(DeviceLists, NoSelectionForTheDefaultOrADeviceNotListed) {
  const std::vector<ua::SoundDeviceInfo> devices = {device("Mic only", 1, 0), device("Speaker only", 0, 2)};
  struct Case {
    int capture;
    int playback;
  };
  // The cases are the default (-1) for both, a swapped pair, and indexes past the end. In the
  // swapped pair, device 1 has no inputs and device 0 has no outputs, so neither is listed where
  // it is asked for.
  for (const Case c : {Case{-1, -1}, Case{1, 0}, Case{5, 7}}) {
    SCOPED_TRACE(std::to_string(c.capture) + "," + std::to_string(c.playback));
    const DeviceLists lists = device_lists(devices, c.capture, c.playback);
    EXPECT_EQ(lists.microphones.selected, -1);
    EXPECT_EQ(lists.speakers.selected, -1);
    EXPECT_EQ(lists.microphones.items.size(), 1u);
    EXPECT_EQ(lists.speakers.items.size(), 1u);
  }
}

TEST(DeviceLists, OnlyTheFirstTwentyDevicesAreListed) {
  std::vector<ua::SoundDeviceInfo> devices;
  for (int i = 0; i < 25; ++i) devices.push_back(device("Device " + std::to_string(i), 2, 2));
  // Of the 25 devices only indexes 0 to 19 are listed. Playback 19 is the last item, at position
  // 19, while capture 22 is not listed.
  const DeviceLists lists = device_lists(devices, 22, 19);
  ASSERT_EQ(lists.microphones.items.size(), 20u);
  ASSERT_EQ(lists.speakers.items.size(), 20u);
  EXPECT_EQ(lists.microphones.items.back().device_index, 19);
  EXPECT_EQ(lists.speakers.items.back().name, "Device 19");
  EXPECT_EQ(lists.microphones.selected, -1);  // device 22 is beyond the list
  EXPECT_EQ(lists.speakers.selected, 19);
}

TEST(DeviceLists, NoDevicesGiveEmptyLists) {
  const DeviceLists lists = device_lists({}, -1, -1);
  EXPECT_TRUE(lists.microphones.items.empty());
  EXPECT_TRUE(lists.speakers.items.empty());
}

}  // namespace
}  // namespace tvx::app
