/*
 * Checks that status_text finds readable text for known codes, for codes made from errno values
 * and SIP response codes, and for unknown numbers. It also checks that an errno status is the
 * errno value offset by 120000.
 */
#include <cerrno>

#include <gtest/gtest.h>

#include "stack/base/status.h"

using namespace tvx::base;

TEST(StatusText, KnownUnknownAndErrnoCodes) {
  struct Case {
    status_t code;
    const char* contains;
  } cases[] = {
      {kSuccess, "Success"},
      {kSipErrMsgTooLong, "PJSIP_EMSGTOOLONG"},
      {kMediaErrRtpInvalidVersion, "Invalid RTP version (PJMEDIA_RTP_EINVER)"},
      {kMediaErrRtpInvalidPacketLength, "Invalid RTP packet length (PJMEDIA_RTP_EINLEN)"},
      {status_from_errno(EADDRINUSE), "in use"},
      {status_from_sip_code(404), "404"},
      {12345, "12345"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(status_text(c.code).find(c.contains), std::string::npos) << c.code;
  }
  EXPECT_EQ(status_from_errno(EADDRINUSE), 120000 + EADDRINUSE);
}
