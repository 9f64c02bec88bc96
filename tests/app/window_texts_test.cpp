// What the main window and the tray balloon show, from the account slots.
#include <gtest/gtest.h>

#include <string>

#include "app/main_window/window_texts.h"

namespace tvx::app {
namespace {

// Fills both reg_user and label_user from `user`, so a slot has a user label exactly when `user`
// is non-empty; the tray balloon cases depend on that.
AccountSlot slot(const char* user, const char* server, const char* status, bool online, bool is_default) {
  AccountSlot s;
  s.reg_srv = server;
  s.reg_user = user;
  s.label_user = user;
  s.status = status;
  s.online = online;
  s.is_default = is_default;
  return s;
}

// default_slot -1 stands for no default extension. `text` and `indicator_enabled` are what
// status_line must return for the single slot the test stores.
struct StatusCase {
  const char* name;
  int32_t default_slot;
  bool online;
  const char* text;
  bool indicator_enabled;
};

class StatusLineTest : public ::testing::TestWithParam<StatusCase> {};

// Only slot 1 is filled. The EmptySlot case points the default at slot 0, which is
// default-constructed, so its empty user and status are still joined by ", ". Online shows the
// user alone and disables the registration indicator. Offline shows "user, status" and enables it.
TEST_P(StatusLineTest, ShowsTheDefaultExtension) {
  const StatusCase& c = GetParam();
  AccountSlots slots;
  slots[1] = slot("1001", "10.0.0.1:8060", "Timeout, Retry..", c.online, true);
  const StatusLine line = status_line(slots, c.default_slot);
  EXPECT_EQ(line.text, c.text);
  EXPECT_EQ(line.registration_indicator_enabled, c.indicator_enabled);
}

// The name generator turns each case's `name` into the test's suffix, so a failure reads as, for
// example, ShowsTheDefaultExtension/Offline.
INSTANTIATE_TEST_SUITE_P(
    Cases, StatusLineTest,
    ::testing::Values(StatusCase{"NoDefault", -1, true, "N/A", true},
                      StatusCase{"Online", 1, true, "1001", false},
                      StatusCase{"Offline", 1, false, "1001, Timeout, Retry..", true},
                      // A default slot that lost its extension shows its empty fields.
                      StatusCase{"EmptySlot", 0, false, ", ", true}),
    [](const auto& test) { return std::string(test.param.name); });

// Each labelled slot gives "user@server status", then a blank, then "[*Default]" on the default
// slot only, then a line feed. That is why slot 0's line ends in "Online \n" with a trailing
// blank.
TEST(TrayBalloonText, OneLinePerSlotWithAUserLabel) {
  AccountSlots slots;
  slots[0] = slot("1001", "pbx:8060", "Online", true, false);
  slots[1] = slot("", "other:8060", "Disabled", false, false);  // no label: no line
  slots[2] = slot("1003", "pbx:8060", "Password Err", false, true);
  EXPECT_EQ(tray_balloon_text(slots), "1001@pbx:8060 Online \n1003@pbx:8060 Password Err [*Default]\n");
}

// Default-constructed slots carry no user labels, so not one line is produced.
TEST(TrayBalloonText, EmptyWithoutUserLabels) { EXPECT_EQ(tray_balloon_text(AccountSlots{}), ""); }

// The line is cut at 62 bytes: "1001@" is 5 bytes plus 57 of the server's 120 bytes. Its line feed
// is still added, which makes 63 bytes. The status and default marker are lost, and the next
// slot's line is unaffected.
TEST(TrayBalloonText, AnOverlongLineIsCutBeforeItsLineFeed) {
  AccountSlots slots;
  slots[0] = slot("1001", std::string(120, 's').c_str(), "Online", true, true);
  slots[1] = slot("1002", "pbx", "Online", true, false);
  const std::string text = tray_balloon_text(slots);
  const std::string first_line = "1001@" + std::string(57, 's') + "\n";
  EXPECT_EQ(first_line.size(), 63u);
  EXPECT_EQ(text, first_line + "1002@pbx Online \n");
}

// The 62-byte cut would leave 57 server bytes, an odd count that ends inside the 29th two-byte
// pair. The cut backs off to 56 bytes (28 whole pairs), so the line holds 61 bytes before its line
// feed.
TEST(TrayBalloonText, NeverSplitsACharacter) {
  AccountSlots slots;
  // 5 bytes "1001@" then two-byte characters: byte 62 would fall inside one.
  std::string server;
  for (int i = 0; i < 40; ++i) server += "\xC3\xA9";
  slots[0] = slot("1001", server.c_str(), "Online", true, false);
  const std::string text = tray_balloon_text(slots);
  EXPECT_EQ(text, "1001@" + server.substr(0, 56) + "\n");
}

// current_call -1 means no call is in progress. A nullopt `number` means no number is taken from
// the note at all, which differs from an empty one.
struct NoteCase {
  const char* name;
  const char* note;
  int32_t current_call;
  std::optional<std::string> number;
};

class IncomingNoteTest : public ::testing::TestWithParam<NoteCase> {};

TEST_P(IncomingNoteTest, TakesTheCallersNumber) {
  const NoteCase& c = GetParam();
  EXPECT_EQ(number_from_incoming_note(c.note, c.current_call), c.number);
}

// The number is the text before the first blank: a leading blank gives an empty number. A
// blank-free note of eleven characters gives all of it, while one of ten gives none. A note read
// while a call is current (3) gives none either.
INSTANTIATE_TEST_SUITE_P(
    Cases, IncomingNoteTest,
    ::testing::Values(NoteCase{"Incoming", "1001 incoming call..", -1, "1001"},
                      NoteCase{"Missed", "205 missed call", -1, "205"},
                      NoteCase{"NoBlank", "12345678901", -1, "12345678901"},
                      NoteCase{"LeadingBlank", " 1234567890", -1, ""},
                      NoteCase{"TenCharacters", "1234567890", -1, std::nullopt},
                      NoteCase{"DuringACall", "1001 incoming call..", 3, std::nullopt}),
    [](const auto& test) { return std::string(test.param.name); });

// The blank only comes after 130 characters. Reading stops at 127, so no blank is seen and all 127
// digits become the number.
TEST(IncomingNote, ReadsOnlyTheFirst127Characters) {
  const std::string note = std::string(130, '7') + " x";
  EXPECT_EQ(number_from_incoming_note(note, -1), std::string(127, '7'));
}

// Seconds become hours, minutes and seconds: 3725 = 1 h, 2 min, 5 s. Hours are not wrapped or
// limited to two digits, so 360000 s shows as 100:00:00.
TEST(CallClock, ShowsTheEstablishedTime) {
  EXPECT_EQ(call_clock_text(0), "Call Established: 00:00:00");
  EXPECT_EQ(call_clock_text(3725), "Call Established: 01:02:05");
  EXPECT_EQ(call_clock_text(360000), "Call Established: 100:00:00");
}

}  // namespace
}  // namespace tvx::app
