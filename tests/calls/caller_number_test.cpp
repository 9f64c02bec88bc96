// The caller's number taken from the far end's Contact, and history row ids that do not
// fit the 32-bit cell.
#include <gtest/gtest.h>

#include <string>

#include "app/calls/caller_number.h"
#include "app/store/database.h"
#include "app/store/store.h"
#include "tests/store/temp_db.h"

namespace tvx::app {
namespace {

struct ContactCase {
  const char* contact;
  const char* number;
};

// Lets gtest print the contact string in failure messages instead of the raw bytes of the struct.
void PrintTo(const ContactCase& contact_case, std::ostream* out) { *out << contact_case.contact; }

class CallerNumber : public ::testing::TestWithParam<ContactCase> {};

// The number is the text between the first ':' and the next '@', and both must fall within the
// first thirty characters. In "<sip:1234567890123456789012345@h>" the '@' sits at index 30, the
// 31st character, so the result is empty. Without the '<' it sits at index 29 and the digits are
// taken.
TEST_P(CallerNumber, ComesFromTheContactsFirstThirtyCharacters) {
  EXPECT_EQ(caller_number(GetParam().contact), GetParam().number) << GetParam().contact;
}

INSTANTIATE_TEST_SUITE_P(
    Contacts, CallerNumber,
    ::testing::Values(ContactCase{"<sip:1001@192.168.6.1:8060>", "1001"},
                      ContactCase{"\"Front desk\" <sip:205@192.168.6.1>", "205"},
                      ContactCase{"sip:7@h", "7"},
                      ContactCase{"<sip:@192.168.6.1>", ""},
                      ContactCase{"<sip:192.168.6.1:8060>", ""},       // no '@' after the ':'
                      ContactCase{"1001@192.168.6.1", ""},             // no ':' before it
                      ContactCase{"", ""},
                      ContactCase{"\"A long display name here\" <sip:1001@h>", ""},  // ':' beyond 30
                      ContactCase{"<sip:1234567890123456789012345@h>", ""},  // '@' is the 31st
                      ContactCase{"sip:1234567890123456789012345@h", "1234567890123456789012345"}));

// insert_history returns the new row id only while it fits 32 bits. After row 2147483647 the next
// id is 2^31, and after 4294967296 it is 4294967297, whose low 32 bits are 1. Both give nullopt.
TEST(HistoryRowId, BeyondThirtyTwoBitsGivesNoRowId) {
  testing::TempDir dir;
  Database db;
  ASSERT_TRUE(db.open(dir.dir_with_separator() + "TVXcfgV2.dat"));
  testing::run_sql(db.get(),
                   "create table history(id integer primary key autoincrement, number text, time text, type int, "
                   "length text, answered int)");
  EXPECT_EQ(insert_history(db.get(), kHistoryIncoming, "1"), 1);
  testing::run_sql(db.get(), "insert into history(id, number, type, length, answered) values(2147483647, '2', 2, '0', 0)");
  EXPECT_EQ(insert_history(db.get(), kHistoryIncoming, "3"), std::nullopt);  // 2^31
  testing::run_sql(db.get(), "insert into history(id, number, type, length, answered) values(4294967296, '4', 2, '0', 0)");
  EXPECT_EQ(insert_history(db.get(), kHistoryOutgoing, "5"), std::nullopt);  // 2^32 + 1, which would be row 1
  // Five rows in all: two inserted directly and three by insert_history, so the rows that got no
  // id were still stored.
  EXPECT_EQ(testing::column_texts(db.get(), "select count(*) from history"), std::vector<std::string>{"5"});
}

}  // namespace
}  // namespace tvx::app
