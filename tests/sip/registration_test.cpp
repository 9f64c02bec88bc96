// Registration through the facade against a registrar played by a raw UDP peer.
#include <gtest/gtest.h>

#include <atomic>

#include "stack/sip/digest.h"
#include "tests/sip/sip_test_support.h"

namespace tvx::sip::testing {
namespace {

// Each test gets a fresh user agent harness and a raw UDP registrar. SetUp fails the test at once
// when the harness could not start.
class Registration : public ::testing::Test {
 protected:
  void SetUp() override { ASSERT_EQ(ua.status(), 0); }

  // Gives an empty string on timeout so callers can ASSERT_FALSE(empty()). Other SIP messages that
  // arrive first are dropped by expect.
  std::string expect_register(std::chrono::milliseconds timeout = 3000ms) {
    auto msg = registrar.expect("REGISTER ", timeout);
    return msg ? *msg : std::string();
  }

  UaHarness ua;
  RawPeer registrar;
};

struct ChallengeCase {
  const char* name;
  const char* qop;  // "" for none
};

// Runs the same registration flow for a challenge that offers qop and one that does not.
class DigestRegistration : public Registration, public ::testing::WithParamInterface<ChallengeCase> {};

// The flow is: an unauthenticated REGISTER, a 401 challenge, a second REGISTER in the same Call-ID
// with CSeq 2 and an Authorization header, then a 200. The 200 is reported through the callback on
// the worker thread.
TEST_P(DigestRegistration, AnswersTheChallengeOnceAndReportsTheSuccess) {
  int acc = -1;
  ASSERT_EQ(ua.add_account("1001", registrar.port(), "secret", 60, &acc), 0);
  ASSERT_NE(acc, -1);

  const std::string first = expect_register();
  ASSERT_FALSE(first.empty());
  // The Request-URI must equal the account's reg_uri, which add_account builds from the user and
  // the registrar port.
  EXPECT_EQ(first_line(first), "REGISTER sip:1001@127.0.0.1:" + std::to_string(registrar.port()) + " SIP/2.0");
  EXPECT_EQ(header(first, "Expires"), "60");
  EXPECT_NE(header(first, "Contact").find("sip:1001@127.0.0.1:" + std::to_string(ua.sip_port())), std::string::npos);
  // rport in the Via asks the registrar to answer to the port the request really came from.
  EXPECT_NE(header(first, "Via").find(";rport"), std::string::npos);
  EXPECT_TRUE(header(first, "Authorization").empty());

  std::string challenge = "WWW-Authenticate: Digest realm=\"tvx\", nonce=\"n0nce\"";
  // The qop parameter is added only when the case's qop is non-empty; *qop tests its first
  // character.
  if (*GetParam().qop) challenge += std::string(", qop=\"") + GetParam().qop + "\"";
  // response_to copies Via, From, To, Call-ID and CSeq from the first REGISTER and adds To tag r1
  // plus the challenge header.
  registrar.send(response_to(first, 401, "Unauthorized", "r1", challenge + "\r\n"), ua.sip_port());

  const std::string second = expect_register();
  ASSERT_FALSE(second.empty());
  EXPECT_EQ(header(second, "Call-ID"), header(first, "Call-ID"));
  EXPECT_EQ(header(second, "CSeq"), "2 REGISTER");
  const std::string auth = header(second, "Authorization");
  ASSERT_FALSE(auth.empty());
  // The digest uri is read back from the header and checked against the Request-URI, and HA2 is
  // built from that same value.
  const std::string uri = param(auth, "uri");
  EXPECT_EQ(uri, "sip:1001@127.0.0.1:" + std::to_string(registrar.port()));
  const std::string ha1 = md5_hex("1001:tvx:secret");
  const std::string ha2 = md5_hex("REGISTER:" + uri);
  // With qop, nc and cnonce are read back from the header because the stack chooses them. Without
  // qop the short form MD5(HA1:nonce:HA2) applies.
  const std::string expected = *GetParam().qop
                                   ? md5_hex(ha1 + ":n0nce:" + param(auth, "nc") + ":" + param(auth, "cnonce") +
                                             ":auth:" + ha2)
                                   : md5_hex(ha1 + ":n0nce:" + ha2);
  EXPECT_EQ(param(auth, "response"), expected) << auth;
  EXPECT_EQ(param(auth, "username"), "1001");

  registrar.send(response_to(second, 200, "OK", "r1", "Expires: 60\r\n"), ua.sip_port());
  auto report = ua.wait_reg(acc);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->status, 200);
  EXPECT_NE(report->thread, std::this_thread::get_id());  // the worker thread reports
  ua::AccountInfo info;
  ASSERT_EQ(ua::acc_get_info(acc, &info), 0);
  EXPECT_EQ(info.status, 200);
  // The stored expiry must lie in (50, 60]. It may already have counted down a little from the 60
  // granted.
  EXPECT_GT(info.expires, 50);
  EXPECT_LE(info.expires, 60);
}

// The name generator returns the case name, so the tests end in with_qop and without_qop.
INSTANTIATE_TEST_SUITE_P(Qop, DigestRegistration,
                         ::testing::Values(ChallengeCase{"with_qop", "auth"}, ChallengeCase{"without_qop", ""}),
                         [](const auto& test) { return std::string(test.param.name); });

// Each code gets a fresh account in the same harness. After the failure is reported, no further
// datagram may reach the registrar within 700 ms.
TEST_F(Registration, EveryFinalFailureIsReportedAndNotRetried) {
  for (const int code : {403, 404, 503}) {
    int acc = -1;
    ASSERT_EQ(ua.add_account("1002", registrar.port(), "pw", 60, &acc), 0);
    const std::string request = expect_register();
    ASSERT_FALSE(request.empty());
    registrar.send(response_to(request, code, "Failure", "x"), ua.sip_port());
    // Matching on the code, not just the id, matters here. The events list keeps earlier
    // iterations' reports, and a deleted id can be handed out again, so wait_reg(acc) could return
    // the previous iteration's report.
    auto report = ua.wait_for([&](const Event& e) { return e.kind == Event::Kind::RegState && e.status == code; });
    ASSERT_TRUE(report) << code;
    EXPECT_EQ(report->id, acc);
    // The stack itself sends nothing more.
    EXPECT_FALSE(registrar.receive_sip(700ms)) << code;
    ASSERT_EQ(ua::acc_del(acc), 0);
  }
}

// With a wrong password, a second 401 after credentials were sent must end the attempt with status
// 401, and no third REGISTER may follow within 500 ms.
TEST_F(Registration, SecondChallengeAfterCredentialsIsTheResult) {
  int acc = -1;
  ASSERT_EQ(ua.add_account("1003", registrar.port(), "wrong", 60, &acc), 0);
  const std::string challenge = "WWW-Authenticate: Digest realm=\"tvx\", nonce=\"a\"\r\n";
  registrar.send(response_to(expect_register(), 401, "Unauthorized", "r", challenge), ua.sip_port());
  const std::string second = expect_register();
  ASSERT_FALSE(header(second, "Authorization").empty());
  registrar.send(response_to(second, 401, "Unauthorized", "r", challenge), ua.sip_port());
  auto report = ua.wait_reg(acc);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->status, 401);
  EXPECT_FALSE(registrar.receive_sip(500ms));
}

TEST_F(Registration, NoAnswerGives408AfterRetransmittingTheSameBytes) {
  // T2 = 400 ms caps the gap between retransmissions below the 600 ms silence that ends the loop.
  // So the loop collects copies until the transaction gives up.
  ua.set_timers(50ms, 400ms, 500ms);  // 64*T1 = 3.2 s
  int acc = -1;
  ASSERT_EQ(ua.add_account("1004", registrar.port(), "pw", 60, &acc), 0);
  std::vector<std::string> sent;
  while (auto datagram = registrar.receive(600ms)) sent.push_back(datagram->bytes);
  ASSERT_GE(sent.size(), 3u);
  // Every retransmission must be byte-identical to the first send, so no new branch or CSeq may be
  // generated per copy.
  for (const std::string& bytes : sent) EXPECT_EQ(bytes, sent.front());
  auto report = ua.wait_reg(acc, 5000ms);
  ASSERT_TRUE(report);
  EXPECT_EQ(report->status, 408);
}

// The host under .invalid cannot resolve. acc_add still returns 0, but the failure report must
// already be recorded, on the calling thread, when acc_add returns.
TEST_F(Registration, UnresolvableRegistrarIsReportedFromInsideTheAdd) {
  ua::AccountConfig acc_cfg;
  acc_cfg.id = "sip:1005@no-such-host.invalid";
  acc_cfg.reg_uri = acc_cfg.id;
  acc_cfg.reg_timeout = 60;
  int acc = -1;
  // The count is taken before the add, so exactly one new event proves the report was delivered
  // synchronously.
  const size_t before = ua.events().size();
  const base::status_t status = ua::acc_add(acc_cfg, false, &acc);
  EXPECT_EQ(status, 0);
  ASSERT_NE(acc, -1);
  const auto events = ua.events();
  ASSERT_EQ(events.size(), before + 1);  // already there when the add returned
  const Event& report = events.back();
  EXPECT_EQ(report.kind, Event::Kind::RegState);
  EXPECT_EQ(report.id, acc);
  EXPECT_EQ(report.thread, std::this_thread::get_id());
  EXPECT_EQ(report.status, base::kErrResolve);
  ua::AccountInfo info;
  ASSERT_EQ(ua::acc_get_info(acc, &info), 0);
  EXPECT_EQ(info.status, base::kErrResolve);
  // An expiry of -1 marks an account that was never registered.
  EXPECT_EQ(info.expires, -1);
}

// Expires 7 is granted. The refresh is expected about 2 s later (granted minus 5 s), reusing the
// Call-ID with CSeq 2.
TEST_F(Registration, RefreshesBeforeExpiryAndUnregistersOnDelete) {
  int acc = -1;
  ASSERT_EQ(ua.add_account("1006", registrar.port(), "pw", 7, &acc), 0);
  const std::string first = expect_register();
  registrar.send(response_to(first, 200, "OK", "r", "Expires: 7\r\n"), ua.sip_port());
  ASSERT_TRUE(ua.wait_reg(acc));

  const auto start = std::chrono::steady_clock::now();
  const std::string refresh = expect_register(5000ms);
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_FALSE(refresh.empty());
  EXPECT_GE(waited, 1500ms);  // 7 s granted, refreshed 5 s early
  EXPECT_LE(waited, 3500ms);
  EXPECT_EQ(header(refresh, "Call-ID"), header(first, "Call-ID"));
  EXPECT_EQ(header(refresh, "CSeq"), "2 REGISTER");
  registrar.send(response_to(refresh, 200, "OK", "r", "Expires: 7\r\n"), ua.sip_port());
  ASSERT_TRUE(ua.wait_for([&](const Event& e) { return e.kind == Event::Kind::RegState; }));
  // The pause lets any late reports arrive before the count is taken, so the final comparison sees
  // only what follows the delete.
  std::this_thread::sleep_for(200ms);
  const size_t reports = ua.events().size();

  ASSERT_EQ(ua::acc_del(acc), 0);
  // The id is invalid as soon as acc_del returns, even though the unregistering REGISTER with
  // Expires 0 is still outstanding.
  EXPECT_FALSE(ua::acc_is_valid(acc));
  const std::string removal = expect_register();
  ASSERT_FALSE(removal.empty());
  EXPECT_EQ(header(removal, "Expires"), "0");
  registrar.send(response_to(removal, 200, "OK", "r"), ua.sip_port());
  std::this_thread::sleep_for(300ms);
  // The 200 to the removal must not produce a RegState report for the deleted account.
  EXPECT_EQ(ua.events().size(), reports);  // a deleted account reports nothing
}

TEST(RegistrationRetry, AccountCanBeDeletedAndAddedAgainInsideItsReport) {
  RawPeer registrar;
  // The value is atomic because the callback writes it on the worker thread while the test thread
  // polls it.
  std::atomic<int> readded{-1};
  UaHarness::Options options;
  // registrar is declared before ua, so it is destroyed after the harness whose callback captures
  // it by reference.
  options.on_reg_state = [&](int acc_id, const ua::AccountInfo& info) {
    // Acts only on the first 503. Later reports, such as the 200 for the re-added account, pass
    // through untouched.
    if (info.status != 503 || readded != -1) return;
    // What the application does for a failed registration: delete and add again.
    ua::acc_del(acc_id);
    ua::AccountConfig cfg;
    cfg.id = "sip:1007@127.0.0.1:" + std::to_string(registrar.port());
    cfg.reg_uri = cfg.id;
    cfg.reg_timeout = 60;
    int id = -1;
    ua::acc_add(cfg, false, &id);
    readded = id;
  };
  UaHarness ua(options);
  ASSERT_EQ(ua.status(), 0);
  int acc = -1;
  ASSERT_EQ(ua.add_account("1007", registrar.port(), "pw", 60, &acc), 0);
  auto first = registrar.expect("REGISTER ");
  ASSERT_TRUE(first);
  registrar.send(response_to(*first, 503, "Service Unavailable", "r"), ua.sip_port());
  auto second = registrar.expect("REGISTER ");
  ASSERT_TRUE(second);
  // A different Call-ID shows that the re-added account starts a new registration rather than
  // retrying the old one.
  EXPECT_NE(header(*second, "Call-ID"), header(*first, "Call-ID"));
  // The new REGISTER leaves from inside acc_add, so it can arrive before the callback has
  // stored the id that acc_add returns.
  for (int i = 0; i < 200 && readded.load() == -1; ++i) std::this_thread::sleep_for(10ms);
  EXPECT_EQ(readded.load(), acc);  // the lowest free id is the one just deleted
  registrar.send(response_to(*second, 200, "OK", "r", "Expires: 60\r\n"), ua.sip_port());
  auto ok = ua.wait_for([](const Event& e) { return e.kind == Event::Kind::RegState && e.status == 200; });
  ASSERT_TRUE(ok);
  // The 200 must be reported under the id the callback got back, which equals the deleted one.
  EXPECT_EQ(ok->id, readded.load());
}

}  // namespace
}  // namespace tvx::sip::testing
