// The Extension page on the real stack: what it shows from the slots, and what Add, Apply,
// Del, Outgoing and the hidden Cancel do to the slots, the stack's accounts and the page.
// Registrations go to a registrar that never answers, so every status stays as the page
// wrote it.
#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <vector>

#include "app/configure/account_page.h"
#include "platform/skin/skin_se.h"
#include "tests/configure_extension/page_fixture.h"
#include "tests/configure_extension/scripted_registrar.h"

namespace tvx::app {
namespace {

using testing::ExtensionPageTest;
using testing::PageFields;

// The box text that follows whenever the slot kept or picked has no stack account. That covers an
// Apply that leaves an extension disabled or refused, Outgoing on a disabled extension, and a Del
// that leaves only an extension without an account.
constexpr char kNotOnline[] = "Ext. Number not online!";

// Goes through app_state() on each call, so a reference taken from it keeps showing what the page
// writes into that slot later. The int index is cast because the slot array is indexed by size_t.
const AccountSlot& slot_at(int index) { return app_state().account_slots[static_cast<std::size_t>(index)]; }

// Waits (the window's loop running) until the registrar has seen `count` registrations.
bool wait_for_registrations(const testing::ScriptedRegistrar& registrar, std::size_t count) {
  // Polls every 20 ms through wait_ms, which keeps the window's loop running, so the page and the
  // stack can work while the test waits.
  const auto deadline = testing::Clock::now() + std::chrono::seconds(15);
  while (registrar.registration_count() < count && testing::Clock::now() < deadline) testing::wait_ms(20);
  // Checks once more after the loop, so a count reached just as the deadline passed still counts
  // as success.
  return registrar.registration_count() >= count;
}

// Builds the over-long values that the length-limit cases need.
std::string repeated(char c, std::size_t count) { return std::string(count, c); }

// ---------------------------------------------------------------------------------------
// Opening

TEST_F(ExtensionPageTest, OpensEmptyWithTheFieldsOfAdd) {
  // No slot is filled before the page opens, and the test expects the page to open in the state
  // Add leaves: no item selected, timeout 60 with Enable checked, and an empty status.
  with_page([&](tv_config_acnt& page) {
    EXPECT_TRUE(testing::list_items(page).empty());
    EXPECT_EQ(testing::selected_item(page), -1);
    EXPECT_EQ(testing::shown_fields(page), testing::fields_after_add());
    EXPECT_EQ(page.item_text(IDC_ACCOUNT_STATUS), "");
    // The status timer already runs on opening; no click starts it.
    EXPECT_TRUE(page.has_timer(TIMER_ACCOUNT_STATUS));
    // Cancel exists but is hidden, matching the kHidden style that the template test checks for id
    // 1041.
    EXPECT_FALSE(page.is_item_visible(IDC_ACCOUNT_CANCEL));
  });
}

// Each label shows its whole text and keeps clear of the field beside it, though the
// desktop's font is wider than the one the page was laid out for.
TEST_F(ExtensionPageTest, LabelsShowTheirTextClearOfTheirFields) {
  // The labels carry id -1 in the template, so each is found by its full text rather than by id,
  // then paired with the field that sits beside it.
  const std::vector<std::pair<QString, int>> rows{{"QNV Address:Port", IDC_ACCOUNT_SERVER},
                                                  {"IP Ext. Number", IDC_ACCOUNT_NUMBER},
                                                  {"Password", IDC_ACCOUNT_PASSWORD},
                                                  {"Register Timeout", IDC_ACCOUNT_TIMEOUT}};
  with_page([&](tv_config_acnt& page) {
    for (const auto& [text, field_id] : rows) {
      SCOPED_TRACE(text.toStdString());
      const ui::StaticText* label = nullptr;
      // Scans every static text child; the last match wins, and no match fails the ASSERT below.
      for (const ui::StaticText* candidate : page.findChildren<ui::StaticText*>()) {
        if (candidate->full_text() == text) label = candidate;
      }
      ASSERT_NE(label, nullptr);
      const QWidget* field = page.item(field_id);
      ASSERT_NE(field, nullptr);
      // right() is the last pixel column of the label, so this demands at least three blank pixel
      // columns before the field starts.
      EXPECT_LT(label->geometry().right() + 3, field->geometry().left()) << "a gap between label and field";
      // The text's advance must fit the content width, so no part of the label is clipped.
      EXPECT_LE(label->fontMetrics().horizontalAdvance(text), label->contentsRect().width()) << "the whole text";
    }
  });
}

TEST_F(ExtensionPageTest, OpensWithTheOutgoingExtensionSelected) {
  // The registrar serves slot 0, so that slot's registration goes somewhere while the test runs.
  testing::ScriptedRegistrar registrar({""});
  with_page(
      [&](tv_config_acnt& page) {
        // Items follow slot order, and empty slot 1 adds no item. Each item reads user@server,
        // plus " (Outgoing)" on the default slot.
        EXPECT_EQ(testing::list_items(page),
                  (std::vector<std::string>{"1001@" + registrar.server(), "1003@10.0.0.9:8060 (Outgoing)"}));
        // The default slot's item is selected on opening and its fields load. The password
        // "pw1003" is the one fill_slot derives from the user.
        EXPECT_EQ(testing::selected_item(page), 1);
        EXPECT_EQ(testing::shown_fields(page), (PageFields{"10.0.0.9:8060", "1003", "pw1003", "60", false}));
        EXPECT_EQ(page.item_text(IDC_ACCOUNT_STATUS), "Disabled");
        // Item data holds the slot index: item 1 maps to slot 2 because slot 1 is skipped.
        EXPECT_EQ(page.combo_box(IDC_ACCOUNT_LIST)->item_data(1), 2);
      },
      [&] {
        // before_page runs before the page is created, so the page reads these slots when it
        // opens.
        testing::fill_slot(0, "1001", registrar.server(), true, false);
        testing::fill_slot(2, "1003", "10.0.0.9:8060", false, true);
      });
}

// Values loaded from the database may be longer than the page accepts.
TEST_F(ExtensionPageTest, CutsALongItemTextTo127Bytes) {
  // The full text would be 63 'u', then "@", then 127 's', which is 191 bytes. The cut keeps 127
  // bytes: 63 'u', "@" and 63 's'.
  const std::string server = repeated('s', 127);
  with_page(
      [&](tv_config_acnt& page) {
        const std::vector<std::string> items = testing::list_items(page);
        ASSERT_EQ(items.size(), 1u);
        EXPECT_EQ(items[0], (repeated('u', 63) + "@" + server).substr(0, 127));
      },
      [&] { testing::fill_slot(0, repeated('u', 63).c_str(), server, false, true); });
  // A short text is not cut. Here 125 'u' plus "@" is 126 bytes, so the two-byte server tail would
  // end at byte 128 and is dropped whole.
  EXPECT_EQ(account_item_text("1001", "pbx:8060", true), "1001@pbx:8060 (Outgoing)");
  // A character is never split.
  EXPECT_EQ(account_item_text(repeated('u', 125).c_str(), "\xc3\xa9", false), repeated('u', 125) + "@");
}

// ---------------------------------------------------------------------------------------
// The first Apply on an empty list

struct FirstApplyCase {
  const char* name;
  // The typed server "@" is swapped for the registrar's address before typing, because that
  // address is only known once the registrar is up.
  PageFields typed;  // a server "@" is the registrar's address
  // What slot 0 holds afterwards ("@" again for the registrar).
  std::string server;
  // Longer values are cut when stored: 70 server bytes become 63, 40-byte number and password
  // become 31, and "123456789" becomes "1234567".
  std::string number;
  std::string password;
  std::string timeout;
  // Whether the slot ended up holding a stack account (acc_id other than kNoHandle).
  bool has_account;
  // The status text expected both in the slot and in the page's status field.
  const char* status;
  bool outgoing;  // became the outgoing extension
  // The texts of every message box shown after Apply, in order.
  std::vector<std::string> boxes;
};

// Lets gtest print a case by its name in failure output.
void PrintTo(const FirstApplyCase& c, std::ostream* out) { *out << c.name; }

class FirstApply : public ExtensionPageTest, public ::testing::WithParamInterface<FirstApplyCase> {};

// Apply with nothing selected stores into the first free slot; every slot starts empty, so that is
// slot 0.
TEST_P(FirstApply, FillsSlotZero) {
  const FirstApplyCase& c = GetParam();
  testing::ScriptedRegistrar registrar({""});
  // Maps "@" to the live registrar address; any other server passes through unchanged.
  const auto address = [&](const std::string& server) { return server == "@" ? registrar.server() : server; };
  with_page([&](tv_config_acnt& page) {
    PageFields typed = c.typed;
    typed.server = address(typed.server);
    testing::type_fields(page, typed);
    testing::click(page, IDC_ACCOUNT_APPLY);

    const AccountSlot& slot = slot_at(0);
    EXPECT_EQ(slot.reg_srv, address(c.server));
    EXPECT_EQ(slot.reg_user, c.number);
    EXPECT_EQ(slot.label_user, c.number);
    EXPECT_EQ(slot.reg_pwd, c.password);
    EXPECT_EQ(slot.reg_timeout, c.timeout);
    // Enable is stored as typed whenever Apply stored the slot, even when the stack refused the
    // account (AddRefused). When nothing was stored, it stays false.
    EXPECT_EQ(slot.is_enable, !c.server.empty() && c.typed.enable);
    EXPECT_EQ(slot.acc_id != kNoHandle, c.has_account);
    EXPECT_EQ(slot.status, c.status);
    // The registrar never answers in time, so no slot turns online here.
    EXPECT_FALSE(slot.online);
    EXPECT_EQ(slot.is_default, c.outgoing);
    // Only a slot that got an account becomes the outgoing one; otherwise no default slot is set.
    EXPECT_EQ(app_state().default_slot, c.outgoing ? 0 : kNoHandle);
    EXPECT_EQ(box_texts(), c.boxes);
    // Apply must not touch any other slot.
    for (int other = 1; other < kAccountSlotCount; ++other) EXPECT_TRUE(slot_at(other).reg_srv.empty());

    // When nothing was stored, no item appears and the page stays in its Add state.
    if (c.server.empty()) {
      EXPECT_TRUE(testing::list_items(page).empty());
      EXPECT_EQ(testing::selected_item(page), -1);
      EXPECT_EQ(page.item_text(IDC_ACCOUNT_STATUS), "");
      return;
    }
    const std::string item = c.number + "@" + address(c.server) + (c.outgoing ? " (Outgoing)" : "");
    EXPECT_EQ(testing::list_items(page), std::vector<std::string>{item});
    EXPECT_EQ(testing::selected_item(page), 0);
    EXPECT_EQ(page.item_text(IDC_ACCOUNT_STATUS), c.status);
    // A registration is awaited only when an account exists, since without one nothing is sent.
    if (c.has_account) {
      EXPECT_TRUE(wait_for_registrations(registrar, 1));
    }
  });
}

// AddRefused uses port 70000, which is above 65535, so the stack refuses the account while the
// slot still reads "Registering..". NoServer and NoNumber store nothing at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, FirstApply,
    ::testing::Values(
        FirstApplyCase{"Registers", {"@", "1001", "secret", "60", true}, "@", "1001", "secret", "60", true,
                       "Registering..", true, {}},
        FirstApplyCase{"Disabled", {"@", "1001", "", "", false}, "@", "1001", "", "", false, "Disabled", false,
                       {kNotOnline}},
        FirstApplyCase{"AddRefused", {"127.0.0.1:70000", "1001", "pw", "60", true}, "127.0.0.1:70000", "1001", "pw",
                       "60", false, "Registering..", false, {kNotOnline}},
        FirstApplyCase{"LongFieldsAreCut",
                       {repeated('s', 70), repeated('1', 40), repeated('p', 40), "123456789", false},
                       repeated('s', 63), repeated('1', 31), repeated('p', 31), "1234567", false, "Disabled", false,
                       {kNotOnline}},
        FirstApplyCase{"NoServer", {"", "1001", "pw", "60", true}, "", "", "", "", false, "", false, {}},
        FirstApplyCase{"NoNumber", {"@", "", "pw", "60", true}, "", "", "", "", false, "", false, {}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------------------
// Apply with extensions in place

TEST_F(ExtensionPageTest, AFourthExtensionCannotBeAdded) {
  with_page(
      [&](tv_config_acnt& page) {
        // A copy of the slots, taken before the clicks, to prove the refused Apply left every slot
        // as it was.
        const AccountSlots before = app_state().account_slots;
        const std::vector<std::string> items = testing::list_items(page);
        // Add clears the selection, so the following Apply tries to add rather than overwrite.
        testing::click(page, IDC_ACCOUNT_ADD);
        const PageFields typed{"10.0.0.9:8060", "1004", "pw", "60", false};
        testing::type_fields(page, typed);
        testing::click(page, IDC_ACCOUNT_APPLY);
        // With every slot full, the single box refuses the add and nothing is stored.
        EXPECT_EQ(box_texts(), std::vector<std::string>{"Can't add more.."});
        EXPECT_EQ(testing::list_items(page), items);
        // The typed values stay in the fields after the refusal.
        EXPECT_EQ(testing::shown_fields(page), typed);
        for (int index = 0; index < kAccountSlotCount; ++index) {
          EXPECT_EQ(slot_at(index).reg_user, before[static_cast<std::size_t>(index)].reg_user.view());
          EXPECT_EQ(slot_at(index).status, before[static_cast<std::size_t>(index)].status.view());
        }
      },
      [] {
        testing::fill_slot(0, "1001", "10.0.0.9:8060", false, true);
        testing::fill_slot(1, "1002", "10.0.0.9:8060", false, false);
        testing::fill_slot(2, "1003", "10.0.0.9:8060", false, false);
      });
}

// Applying a selected item unchanged deletes its stack account and adds it again, which
// sends a new registration; the item moves to the end and stays selected, and the
// outgoing extension stays the outgoing one.
TEST_F(ExtensionPageTest, ApplyingASelectedItemRegistersItAgain) {
  testing::ScriptedRegistrar registrar({""});
  with_page(
      [&](tv_config_acnt& page) {
        // Waits for start-up's registration from fill_slot, so the next one counted is the one
        // that Apply sends.
        ASSERT_TRUE(wait_for_registrations(registrar, 1));
        // Kept so the test can later tell whether the stack reused this id or dropped it.
        const int old_account = slot_at(0).acc_id;
        testing::choose_item(page, 0);
        testing::click(page, IDC_ACCOUNT_APPLY);
        EXPECT_EQ(testing::list_items(page),
                  (std::vector<std::string>{"1002@10.0.0.9:8060", "1001@" + registrar.server() + " (Outgoing)"}));
        // The re-applied extension's item now comes after slot 1's item, and the selection follows
        // it to index 1.
        EXPECT_EQ(testing::selected_item(page), 1);
        EXPECT_NE(slot_at(0).acc_id, kNoHandle);
        EXPECT_TRUE(slot_at(0).is_default);
        EXPECT_EQ(app_state().default_slot, 0);
        EXPECT_EQ(slot_at(0).status, "Registering..");
        EXPECT_TRUE(wait_for_registrations(registrar, 2));
        // The stack holds one account for the slot: the old one is gone (or its id reused).
        EXPECT_TRUE(slot_at(0).acc_id == old_account || !ua::acc_is_valid(old_account));
        EXPECT_TRUE(box_texts().empty());
      },
      [&] {
        testing::fill_slot(0, "1001", registrar.server(), true, true);
        testing::fill_slot(1, "1002", "10.0.0.9:8060", false, false);
      });
}

TEST_F(ExtensionPageTest, OutgoingMovesTheMarkOrRefusesASlotWithoutAccount) {
  testing::ScriptedRegistrar registrar({""});
  with_page(
      [&](tv_config_acnt& page) {
        // Item 1 maps to slot 1, which is enabled and so holds an account.
        testing::choose_item(page, 1);
        testing::click(page, IDC_ACCOUNT_OUTGOING);
        EXPECT_EQ(testing::list_items(page),
                  (std::vector<std::string>{"1001@" + registrar.server(), "1002@" + registrar.server() + " (Outgoing)",
                                            "1003@10.0.0.9:8060"}));
        EXPECT_EQ(testing::selected_item(page), 1);
        EXPECT_EQ(app_state().default_slot, 1);
        EXPECT_FALSE(slot_at(0).is_default);
        EXPECT_TRUE(box_texts().empty());

        // A disabled extension holds no stack account: refused, nothing changes, and the
        // fields are not reloaded.
        testing::choose_item(page, 2);
        // A marker in the number field: if Outgoing reloaded the fields, it would be overwritten.
        page.set_item_text(IDC_ACCOUNT_NUMBER, "typed");
        testing::click(page, IDC_ACCOUNT_OUTGOING);
        EXPECT_EQ(box_texts(), std::vector<std::string>{kNotOnline});
        EXPECT_EQ(app_state().default_slot, 1);
        EXPECT_TRUE(slot_at(1).is_default);
        EXPECT_FALSE(slot_at(2).is_default);
        EXPECT_EQ(page.item_text(IDC_ACCOUNT_NUMBER), "typed");
      },
      [&] {
        testing::fill_slot(0, "1001", registrar.server(), true, true);
        testing::fill_slot(1, "1002", registrar.server(), true, false);
        testing::fill_slot(2, "1003", "10.0.0.9:8060", false, false);
      });
}

// ---------------------------------------------------------------------------------------
// Del

struct SlotSetup {
  // No user given means the slot stays empty.
  const char* user;  // nullptr: the slot stays empty
  bool enabled;
  bool is_default;
};

struct DelCase {
  const char* name;
  std::vector<SlotSetup> setups;  // slots 0, 1, 2
  // An index into the list, not a slot index; the test maps it to a slot through item data.
  int chosen_item;
  // The button id that the yes/no question returns (kIdYes or kIdNo).
  int answer;
  std::vector<std::string> items_after;  // item texts, the server left out
  int selected_after;
  // "deleted" means the fields still show the deleted extension's values, because no reload
  // happened.
  const char* fields_after;  // the user the fields show; "" for the fields of Add
  // The expected default_slot value after Del.
  int default_slot_after;
  // The texts of any boxes shown after the confirmation question.
  std::vector<std::string> boxes_after_question;
};

void PrintTo(const DelCase& c, std::ostream* out) { *out << c.name; }

class DelExtension : public ExtensionPageTest, public ::testing::WithParamInterface<DelCase> {};

TEST_P(DelExtension, EmptiesTheSlot) {
  const DelCase& c = GetParam();
  testing::ScriptedRegistrar registrar({""});
  // The fixture's question box returns this answer.
  yes_no_answer_ = c.answer;
  // Splits at the first space. For example, "1002 (Outgoing)" becomes "1002@" + server + "
  // (Outgoing)", while "1001" has no space, so find gives npos and the whole text is kept.
  const auto item_of = [&](const std::string& text) {
    // "1002 (Outgoing)" -> "1002@<server> (Outgoing)"
    const std::size_t mark = text.find(' ');
    return text.substr(0, mark) + "@" + registrar.server() + (mark == std::string::npos ? "" : text.substr(mark));
  };
  with_page(
      [&](tv_config_acnt& page) {
        testing::choose_item(page, c.chosen_item);
        const int slot_index = static_cast<int>(page.combo_box(IDC_ACCOUNT_LIST)->item_data(c.chosen_item));
        // A copy, not a reference, so the slot's values from before Del survive the emptying.
        const AccountSlot chosen = slot_at(slot_index);
        const PageFields chosen_fields = testing::shown_fields(page);
        testing::click(page, IDC_ACCOUNT_DEL);

        // The first box is always the confirmation question; any later boxes come from the
        // deletion itself.
        ASSERT_FALSE(boxes_.empty());
        EXPECT_EQ(boxes_[0].text, "Delete, are you sure?");
        EXPECT_EQ(boxes_[0].caption, "");
        EXPECT_EQ(boxes_[0].flags, ui::mb::kYesNo | ui::mb::kIconQuestion);
        std::vector<std::string> later;
        for (std::size_t i = 1; i < boxes_.size(); ++i) later.push_back(boxes_[i].text);
        EXPECT_EQ(later, c.boxes_after_question);

        std::vector<std::string> expected_items;
        for (const std::string& text : c.items_after) expected_items.push_back(item_of(text));
        EXPECT_EQ(testing::list_items(page), expected_items);
        EXPECT_EQ(testing::selected_item(page), c.selected_after);
        EXPECT_EQ(app_state().default_slot, c.default_slot_after);

        // Answering No leaves the slot's user and account as they were.
        if (c.answer != ui::kIdYes) {
          EXPECT_EQ(slot_at(slot_index).reg_user, chosen.reg_user.view());
          EXPECT_EQ(slot_at(slot_index).acc_id, chosen.acc_id);
          return;
        }
        const AccountSlot& emptied = slot_at(slot_index);
        EXPECT_TRUE(emptied.reg_srv.empty() && emptied.reg_user.empty() && emptied.status.empty());
        EXPECT_FALSE(emptied.is_enable || emptied.is_default || emptied.online);
        EXPECT_EQ(emptied.acc_id, kNoHandle);
        // An account that existed before must be gone from the stack.
        if (chosen.acc_id != kNoHandle) {
          EXPECT_FALSE(ua::acc_is_valid(chosen.acc_id));
        }

        const std::string shown = c.fields_after;
        if (shown.empty()) {
          EXPECT_EQ(testing::shown_fields(page), testing::fields_after_add());
          EXPECT_EQ(page.item_text(IDC_ACCOUNT_STATUS), "");
        } else if (shown == "deleted") {
          // The remaining item is selected, but its fields are not loaded.
          EXPECT_EQ(testing::shown_fields(page), chosen_fields);
        } else {
          EXPECT_EQ(page.item_text(IDC_ACCOUNT_NUMBER), shown);
        }
      },
      [&] {
        // Fills each slot from the case's setup; entries with a null user are skipped.
        for (int index = 0; index < kAccountSlotCount; ++index) {
          const SlotSetup& setup = c.setups[static_cast<std::size_t>(index)];
          if (setup.user != nullptr) testing::fill_slot(index, setup.user, registrar.server(), setup.enabled, setup.is_default);
        }
      });
}

// TheOutgoingOfThree: default_slot stays 1 after its slot is emptied, and 1001 gains no mark.
// DownToOneWithAnAccount: the remaining enabled extension becomes outgoing.
// DownToOneWithoutAnAccount: the remaining disabled one cannot be made outgoing, so a box appears
// and default_slot stays 1.
INSTANTIATE_TEST_SUITE_P(
    Cases, DelExtension,
    ::testing::Values(
        DelCase{"TheLastItem", {{"1001", true, true}, {}, {}}, 0, ui::kIdYes, {}, -1, "", 0, {}},
        DelCase{"AnsweredNo",
                {{"1001", true, true}, {"1002", true, false}, {}},
                1, ui::kIdNo, {"1001 (Outgoing)", "1002"}, 1, "1002", 0, {}},
        DelCase{"TheOutgoingOfThree",
                {{"1001", true, false}, {"1002", true, true}, {"1003", false, false}},
                1, ui::kIdYes, {"1001", "1003"}, 0, "1001", 1, {}},
        DelCase{"DownToOneWithAnAccount",
                {{"1001", true, false}, {"1002", true, true}, {}},
                1, ui::kIdYes, {"1001 (Outgoing)"}, 0, "1001", 0, {}},
        DelCase{"DownToOneWithoutAnAccount",
                {{"1001", false, false}, {"1002", true, true}, {}},
                1, ui::kIdYes, {"1001"}, 0, "deleted", 1, {kNotOnline}}),
    [](const auto& param_info) { return std::string(param_info.param.name); });

// ---------------------------------------------------------------------------------------
// The rest of the page

TEST_F(ExtensionPageTest, AddClearsTheFieldsAndCancelReloadsThem) {
  with_page(
      [&](tv_config_acnt& page) {
        const PageFields loaded = testing::shown_fields(page);
        // Add drops the selection, resets the fields and clears the status.
        testing::click(page, IDC_ACCOUNT_ADD);
        EXPECT_EQ(testing::selected_item(page), -1);
        EXPECT_EQ(testing::shown_fields(page), testing::fields_after_add());
        EXPECT_EQ(page.item_text(IDC_ACCOUNT_STATUS), "");
        // The hidden button selects the first item and reloads the fields.
        testing::click(page, IDC_ACCOUNT_CANCEL);
        // The hidden Cancel selects item 0 and reloads the fields from its slot, including the
        // slot's status text.
        EXPECT_EQ(testing::selected_item(page), 0);
        EXPECT_EQ(testing::shown_fields(page), loaded);
        EXPECT_EQ(page.item_text(IDC_ACCOUNT_STATUS), "Disabled");
      },
      [] { testing::fill_slot(0, "1001", "10.0.0.9:8060", false, true); });
}

TEST_F(ExtensionPageTest, TimerShowsTheSelectedSlotsStatusWhole) {
  with_page(
      [&](tv_config_acnt& page) {
        // Written straight into the slot, so the status field keeps its old text until the timer's
        // next tick.
        app_state().account_slots[0].status = "Err:171023, Retry..";
        EXPECT_EQ(page.item_text(IDC_ACCOUNT_STATUS), "Disabled");
        // Stands in for one tick of the page's status timer.
        page.timer_message(TIMER_ACCOUNT_STATUS);
        EXPECT_EQ(page.item_text(IDC_ACCOUNT_STATUS), "Err:171023, Retry..");
        // With nothing selected the text stays.
        testing::click(page, IDC_ACCOUNT_ADD);
        page.timer_message(TIMER_ACCOUNT_STATUS);
        // Add had already cleared the field; a tick with nothing selected does not refill it.
        EXPECT_EQ(page.item_text(IDC_ACCOUNT_STATUS), "");
        // The close request stops the timer and leaves the page as it is.
        page.send_close();
        // The close request stops only the timer; the page window itself remains.
        EXPECT_FALSE(page.has_timer(TIMER_ACCOUNT_STATUS));
        EXPECT_TRUE(page.has_window());
      },
      [] { testing::fill_slot(0, "1001", "10.0.0.9:8060", false, true); });
}

TEST_F(ExtensionPageTest, EnterAndEscDoNothing) {
  with_page([&](tv_config_acnt& page) {
    page.focus_item(IDC_ACCOUNT_NUMBER);
    // Return and Escape on a field, followed by the default OK and Cancel clicks, must not close,
    // hide or reset the page.
    QTest::keyClick(page.edit(IDC_ACCOUNT_NUMBER), Qt::Key_Return);
    QTest::keyClick(page.edit(IDC_ACCOUNT_NUMBER), Qt::Key_Escape);
    page.notify(ui::NotifyInfo{ui::Notify::Clicked, ui::kIdOk, -1, {}});
    page.notify(ui::NotifyInfo{ui::Notify::Clicked, ui::kIdCancel, -1, {}});
    EXPECT_TRUE(page.has_window());
    EXPECT_TRUE(page.is_window_visible());
    // The status timer still runs afterwards, so none of these inputs went through the close path.
    EXPECT_TRUE(page.has_timer(TIMER_ACCOUNT_STATUS));
    EXPECT_TRUE(box_texts().empty());
  });
}

TEST_F(ExtensionPageTest, HelpShowsTheHelpText) {
  with_page([&](tv_config_acnt& page) {
    testing::click(page, IDC_ACCOUNT_HELP);
    // Help shows exactly one informational box, captioned with the app title.
    ASSERT_EQ(boxes_.size(), 1u);
    EXPECT_EQ(boxes_[0].flags, ui::mb::kIconInformation);
    EXPECT_EQ(boxes_[0].caption, text::kAppTitle);
    EXPECT_EQ(boxes_[0].text,
              "o  Click \"Add\" to configure a new QNV extension.\n"
              "    After filling in parameters, click \"Apply\".\n"
              "o  Pull down the list and select an extension.\n"
              "   After changing the parameters, click \"Apply\".\n"
              "o  Configure QNV address and port number such as\n"
              "               192.168.6.1:8060\n"
              "               pbx.example.com:8060\n"
              "o  IP ext. number and password are the same as in QNV.\n"
              "o  Multiple IP extensions can be configured:\n"
              "   Some IP extensions can be enabled to receive calls;\n"
              "   Only one IP extension is used for outgoing calls.");
  });
}

// The controls: id, kind, text and place in dialog units, in tab order.
TEST(ExtensionPageTemplate, HoldsTheControlsInTabOrder) {
  const ui::DialogTemplate dialog = account_page_template();
  // Sizes are in dialog units.
  EXPECT_EQ(dialog.id, 140);
  EXPECT_EQ(dialog.width, 326);
  EXPECT_EQ(dialog.height, 134);
  // A child style without caption or system menu, so the page sits inside its host window like a
  // tab page.
  EXPECT_TRUE(dialog.styles & ui::window_style::kChild);
  EXPECT_FALSE(dialog.styles & (ui::window_style::kCaption | ui::window_style::kSysMenu));
  struct Expected {
    int id;
    ui::ControlKind kind;
    const char* text;
    ui::DialogRect place;
  };
  using K = ui::ControlKind;
  // Listed in tab order, each with x, y, width and height. The id -1 marks a label that code never
  // addresses.
  const std::vector<Expected> expected = {
      {1042, K::Edit, "", {72, 35, 222, 14}},           {1043, K::Edit, "", {72, 53, 71, 14}},
      {1044, K::Edit, "", {196, 53, 98, 14}},          {1045, K::Edit, "", {72, 72, 37, 14}},
      {1038, K::CheckBox, "Enable", {72, 90, 210, 10}}, {1040, K::PushButton, "Apply", {64, 105, 51, 19}},
      {1041, K::PushButton, "Cancel", {240, 66, 42, 19}}, {1039, K::PushButton, "Outgoing", {222, 105, 72, 19}},
      {1035, K::ComboBox, "", {12, 17, 282, 90}},      {1036, K::PushButton, "Del", {116, 105, 51, 19}},
      {1037, K::PushButton, "Add", {12, 105, 51, 19}},
      {-1, K::StaticText, "QNV Ext. Number List", {12, 5, 66, 8}},
      {-1, K::StaticText, "QNV Address:Port", {12, 36, 56, 8}},
      {-1, K::StaticText, "IP Ext. Number", {12, 55, 50, 8}},
      {-1, K::StaticText, "Password", {160, 55, 32, 8}},
      {-1, K::StaticText, "Register Timeout", {12, 74, 55, 8}},
      {-1, K::StaticText, "seconds", {114, 74, 27, 8}},
      {1014, K::StaticText, "", {169, 7, 102, 8}},     {1067, K::PushButton, "?", {275, 0, 19, 14}},
  };
  // The counts must match before the loop, so the loop never reads past either vector.
  ASSERT_EQ(dialog.controls.size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ui::ControlTemplate& control = dialog.controls[i];
    SCOPED_TRACE("control " + std::to_string(i) + ": " + expected[i].text);
    EXPECT_EQ(control.id, expected[i].id);
    EXPECT_EQ(control.kind, expected[i].kind);
    EXPECT_EQ(control.text, expected[i].text);
    EXPECT_EQ(control.place.x, expected[i].place.x);
    EXPECT_EQ(control.place.y, expected[i].place.y);
    EXPECT_EQ(control.place.width, expected[i].place.width);
    EXPECT_EQ(control.place.height, expected[i].place.height);
  }
  // An unknown id yields kNone, which makes the positive style checks below fail.
  const auto styles_of = [&](int id) {
    for (const ui::ControlTemplate& control : dialog.controls) {
      if (control.id == id) return control.styles;
    }
    return ui::style::kNone;
  };
  EXPECT_TRUE(styles_of(1044) & ui::style::kPassword);
  EXPECT_TRUE(styles_of(1045) & ui::style::kNumber);
  EXPECT_TRUE(styles_of(1041) & ui::style::kHidden);
  EXPECT_TRUE(styles_of(1014) & ui::style::kAlignRight);
  // The list is not sorted, so items keep the order the page inserts them in, and item data keeps
  // mapping to the right slots.
  EXPECT_FALSE(styles_of(1035) & ui::style::kSorted);
}

TEST_F(ExtensionPageTest, SkinsThePageAndSavesAScreenshot) {
  // The skin layer must report 1 here, or the recorded calls below would be meaningless.
  ASSERT_EQ(skin::InstallSkinSE(TVX_SKIN_ROOT, "default", 0, 0), 1);
  with_page(
      [&](tv_config_acnt& page) {
        // Init and attach for dialog 140, then one logo each for the Add, Del, Outgoing and Apply
        // buttons, going by the template's ids.
        const std::vector<std::string> expected = {
            "SkinSE_Init(dialog 140, 1)",
            "SkinSE_Attach(dialog 140, \"OtherDlg\")",
            "SkinSE_Button_SetLogoPng(1037, \"add.png\", \"add.png\", 0, 1)",
            "SkinSE_Button_SetLogoPng(1036, \"del.png\", \"del.png\", 0, 1)",
            "SkinSE_Button_SetLogoPng(1039, \"default.png\", \"default.png\", 0, 1)",
            "SkinSE_Button_SetLogoPng(1040, \"save.png\", \"save.png\", 0, 1)",
        };
        EXPECT_EQ(skin::recorded_calls(), expected);
        // Gives the loop 50 ms to paint before the screenshot is taken.
        testing::wait_ms(50);
        save_screenshot(page, "configure_extension_page.png");
      },
      [] {
        // Clearing inside before_page means only the calls the page makes are recorded.
        skin::clear_recorded_calls();  // the main window's own calls are done
        testing::fill_slot(0, "1001", "192.168.6.1:8060", false, true);
        testing::fill_slot(1, "1002", "pbx.example.com:8060", false, false);
      });
  // Removed once the window is gone, so tests that run later are not skinned.
  skin::UnstallSkinSE();
}

}  // namespace
}  // namespace tvx::app
