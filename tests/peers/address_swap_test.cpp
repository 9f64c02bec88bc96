/*
 * Table-driven checks of swap_header_endpoints against two chained endpoint pairs. Each case feeds
 * one SIP message and expects an exact result: whole endpoints in header lines are swapped. The
 * message body, Digest credential lines, and longer ports or addresses that only contain an
 * endpoint are left as they were.
 */
#include "tools/sip_relay/address_swap.h"

#include <gtest/gtest.h>

namespace tvx::tools {
namespace {

struct SwapCase {
  const char* name;
  const char* message;
  const char* expected;
};

// The pairs chain: 5070 goes to 6000 and 6000 goes to 7000. Applying the swaps one after another
// would turn 5070 into 7000, and the both_pairs_once case catches that.
const std::vector<EndpointSwap> kSwaps{{"127.0.0.1:5070", "127.0.0.1:6000"}, {"127.0.0.1:6000", "127.0.0.1:7000"}};

// Lets gtest print a case by its name rather than by its raw message bytes.
void PrintTo(const SwapCase& swap_case, std::ostream* out) { *out << swap_case.name; }

class AddressSwap : public testing::TestWithParam<SwapCase> {};

TEST_P(AddressSwap, SwapsHeaderEndpointsOnly) {
  EXPECT_EQ(swap_header_endpoints(GetParam().message, kSwaps), GetParam().expected);
}

// The last argument names each generated test after its case, so every case name must be unique
// and made only of letters, digits and underscores.
INSTANTIATE_TEST_SUITE_P(
    Cases, AddressSwap,
    testing::Values(
        // Both pairs apply in one pass: what the first pair wrote is not swapped again.
        SwapCase{"both_pairs_once", "INVITE sip:b@127.0.0.1:5070 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:6000\r\n\r\n",
                 "INVITE sip:b@127.0.0.1:6000 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:7000\r\n\r\n"},
        SwapCase{"longer_port_untouched", "Contact: <sip:a@127.0.0.1:50701>\r\n\r\n", "Contact: <sip:a@127.0.0.1:50701>\r\n\r\n"},
        SwapCase{"longer_address_untouched", "Contact: <sip:a@10.127.0.0.1:5070>\r\n\r\n",
                 "Contact: <sip:a@10.127.0.0.1:5070>\r\n\r\n"},
        SwapCase{"body_untouched", "Contact: <sip:127.0.0.1:5070>\r\nContent-Length: 20\r\n\r\nc=IN IP4 127.0.0.1:5070",
                 "Contact: <sip:127.0.0.1:6000>\r\nContent-Length: 20\r\n\r\nc=IN IP4 127.0.0.1:5070"},
        SwapCase{"digest_untouched",
                 "Authorization: Digest uri=\"sip:127.0.0.1:5070\"\r\nproxy-authorization: Digest uri=\"sip:127.0.0.1:5070\"\r\n"
                 "To: <sip:127.0.0.1:5070>\r\n\r\n",
                 "Authorization: Digest uri=\"sip:127.0.0.1:5070\"\r\nproxy-authorization: Digest uri=\"sip:127.0.0.1:5070\"\r\n"
                 "To: <sip:127.0.0.1:6000>\r\n\r\n"},
        SwapCase{"no_empty_line", "Via: SIP/2.0/UDP 127.0.0.1:5070", "Via: SIP/2.0/UDP 127.0.0.1:6000"},
        SwapCase{"keep_alive", "\r\n", "\r\n"}),
    [](const testing::TestParamInfo<SwapCase>& param_info) { return param_info.param.name; });

}  // namespace
}  // namespace tvx::tools
