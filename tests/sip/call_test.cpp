// Calls through the facade, with a raw UDP peer playing the far end.
#include <gtest/gtest.h>

#include <condition_variable>
#include <fstream>
#include <mutex>
#include <set>

#include "stack/ua/ua_internal.h"
#include "tests/sip/sip_test_support.h"

namespace tvx::sip::testing {
namespace {

using ua::CallState;

// Builds a peer's INVITE for 2001 at the UA's port. The Via has the given branch and rport, From
// is tagged peer-tag, To has no tag, and CSeq is 10. Content-Length follows the SDP, so an empty
// sdp gives a request with no body.
std::string invite_from_peer(const RawPeer& peer, uint16_t ua_port, const std::string& call_id,
                             const std::string& branch, const std::string& sdp,
                             const std::string& contact_display = {}) {
  const std::string port = std::to_string(peer.port());
  std::string contact = "<sip:1001@127.0.0.1:" + port + ">";
  if (!contact_display.empty()) contact = "\"" + contact_display + "\" " + contact;
  return "INVITE sip:2001@127.0.0.1:" + std::to_string(ua_port) + " SIP/2.0\r\n" +
         "Via: SIP/2.0/UDP 127.0.0.1:" + port + ";branch=" + branch + ";rport\r\n" +
         "From: <sip:1001@127.0.0.1>;tag=peer-tag\r\n" + "To: <sip:2001@127.0.0.1>\r\n" + "Call-ID: " + call_id +
         "\r\n" + "CSeq: 10 INVITE\r\n" + "Contact: " + contact + "\r\n" + "Max-Forwards: 70\r\n" +
         "Content-Type: application/sdp\r\n" + "Content-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
}

// A request inside the dialog the peer has with us, sent from the peer.
std::string peer_in_dialog(const RawPeer& peer, const std::string& method, uint32_t cseq, const std::string& dialog_msg,
                           bool peer_is_caller, const std::string& sdp = {}) {
  // dialog_msg is a message of the dialog whose From/To are written as the peer sees them.
  std::string from = header(dialog_msg, peer_is_caller ? "From" : "To");
  // When the peer placed the call, dialog_msg's From is the peer's own side. When we placed it,
  // dialog_msg is a response to our request, so its To (with the callee tag) becomes this
  // request's From.
  std::string to = header(dialog_msg, peer_is_caller ? "To" : "From");
  std::string out = method + " sip:2001@127.0.0.1 SIP/2.0\r\n";
  // The branch is made from the method and CSeq, so an ACK and an INVITE with the same CSeq still
  // get different branches.
  out += "Via: SIP/2.0/UDP 127.0.0.1:" + std::to_string(peer.port()) + ";rport;branch=z9hG4bK" + method +
         std::to_string(cseq) + "\r\n";
  out += "From: " + from + "\r\nTo: " + to + "\r\nCall-ID: " + header(dialog_msg, "Call-ID") + "\r\n";
  out += "CSeq: " + std::to_string(cseq) + " " + method + "\r\n";
  out += "Contact: <sip:1001@127.0.0.1:" + std::to_string(peer.port()) + ">\r\nMax-Forwards: 70\r\n";
  // Content-Type is written only when there is a body. Content-Length is always written, and is 0
  // when there is none.
  if (!sdp.empty()) out += "Content-Type: application/sdp\r\n";
  out += "Content-Length: " + std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
  return out;
}

// Each test gets its own UaHarness, a RawPeer as the far end, a local account "2001", and a range
// of two ports for the peer's media.
class Calls : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ua.status(), 0);
    acc = ua.add_local_account("2001");
    ASSERT_NE(acc, -1);
  }

  std::string target() const { return "sip:100@127.0.0.1:" + std::to_string(peer.port()); }

  // Places a call and brings it to CONFIRMED through 180 and 200; returns the INVITE.
  std::string establish_outgoing(int* call_id) {
    // If no INVITE reaches the peer, an empty string is returned, and callers check for that
    // before going on.
    EXPECT_EQ(ua::call_make_call(acc, target(), 0, call_id), 0);
    auto invite = peer.expect("INVITE ");
    EXPECT_TRUE(invite);
    if (!invite) return {};
    // The 180 carries the "callee" tag, so waiting for Early before sending the 200 means the 200
    // lands in a dialog that already exists.
    peer.send(response_to(*invite, 180, "Ringing", "callee"), ua.sip_port());
    EXPECT_TRUE(ua.wait_call_state(*call_id, CallState::Early));
    const std::string contact = "Contact: <sip:100@127.0.0.1:" + std::to_string(peer.port()) + ">\r\n";
    peer.send(response_to(*invite, 200, "OK", "callee", contact, simple_sdp(peer_rtp)), ua.sip_port());
    EXPECT_TRUE(ua.wait_call_state(*call_id, CallState::Confirmed));
    return *invite;
  }

  UaHarness ua;
  RawPeer peer;
  int acc = -1;
  uint16_t peer_rtp = free_port_range(2);
};

// Walks one outgoing call from CALLING through EARLY and CONFIRMED to the BYE exchange and
// DISCONNECTED, checking which thread reports each state.
TEST_F(Calls, OutgoingCallRingsConnectsAndHangsUpWithBye) {
  int call = -1;
  ASSERT_EQ(ua::call_make_call(acc, target(), 0, &call), 0);
  ASSERT_NE(call, -1);
  // CALLING came from inside the call that placed it.
  auto calling = ua.wait_call_state(call, CallState::Calling, 0ms);
  ASSERT_TRUE(calling);
  EXPECT_EQ(calling->thread, std::this_thread::get_id());

  auto invite = peer.expect("INVITE ");
  ASSERT_TRUE(invite);
  EXPECT_EQ(first_line(*invite), "INVITE " + target() + " SIP/2.0");
  EXPECT_EQ(header(*invite, "Content-Type"), "application/sdp");
  EXPECT_NE(body(*invite).find("m=audio "), std::string::npos);
  EXPECT_NE(body(*invite).find("telephone-event/8000"), std::string::npos);
  EXPECT_NE(header(*invite, "Contact").find("sip:2001@127.0.0.1:" + std::to_string(ua.sip_port())), std::string::npos);

  peer.send(response_to(*invite, 100, "Trying"), ua.sip_port());
  peer.send(response_to(*invite, 180, "Ringing", "callee"), ua.sip_port());
  auto early = ua.wait_call_state(call, CallState::Early);
  ASSERT_TRUE(early);
  EXPECT_EQ(early->status, 180);
  // EARLY is reported from the stack's own thread, because it is triggered by the peer's 180
  // rather than by an API call.
  EXPECT_NE(early->thread, std::this_thread::get_id());

  const std::string contact = "Contact: \"Callee\" <sip:100@127.0.0.1:" + std::to_string(peer.port()) + ">\r\n";
  const std::string ok = response_to(*invite, 200, "OK", "callee", contact, simple_sdp(peer_rtp));
  peer.send(ok, ua.sip_port());
  auto ack = peer.expect("ACK ");
  ASSERT_TRUE(ack);
  // The ACK for a 2xx reuses the INVITE's CSeq number (1) with method ACK. It takes the To tag
  // from the 200.
  EXPECT_EQ(header(*ack, "CSeq"), "1 ACK");
  EXPECT_EQ(header(*ack, "Call-ID"), header(*invite, "Call-ID"));
  EXPECT_EQ(param(header(*ack, "To"), "tag"), "callee");
  ASSERT_TRUE(ua.wait_call_state(call, CallState::Confirmed));

  // Media first, then CONNECTING, then CONFIRMED.
  std::vector<Event> order;
  for (const Event& e : ua.events()) {
    // Keeps media-state events plus call-state events at Connecting or later. This relies on the
    // CallState values being ordered so that Confirmed is not below Connecting.
    if (e.id == call && (e.kind == Event::Kind::MediaState || e.state >= CallState::Connecting)) order.push_back(e);
  }
  ASSERT_GE(order.size(), 3u);
  EXPECT_EQ(order[0].kind, Event::Kind::MediaState);
  EXPECT_EQ(order[0].media, ua::MediaStatus::Active);
  EXPECT_EQ(order[1].state, CallState::Connecting);
  EXPECT_EQ(order[2].state, CallState::Confirmed);

  ua::CallInfo info;
  ASSERT_EQ(ua::call_get_info(call, &info), 0);
  EXPECT_EQ(info.role, ua::Role::Caller);
  // The display name from the 200's Contact is kept in remote_contact.
  EXPECT_EQ(info.remote_contact, "\"Callee\" <sip:100@127.0.0.1:" + std::to_string(peer.port()) + ">");
  EXPECT_EQ(info.last_status, 200);
  EXPECT_EQ(info.media_status, ua::MediaStatus::Active);
  EXPECT_GE(info.conf_slot, 0);

  // A retransmitted 200 gets the same ACK again.
  peer.send(ok, ua.sip_port());
  // The test requires the ACK for the repeated 200 to be byte for byte the same as the first ACK.
  auto ack_again = peer.receive(2000ms);
  ASSERT_TRUE(ack_again);
  EXPECT_EQ(ack_again->bytes, *ack);

  ASSERT_EQ(ua::call_hangup(call), 0);
  auto bye = peer.expect("BYE ");
  ASSERT_TRUE(bye);
  EXPECT_EQ(first_line(*bye), "BYE sip:100@127.0.0.1:" + std::to_string(peer.port()) + " SIP/2.0");
  // The BYE's CSeq is one past the INVITE's 1, and its request URI is the Contact from the 200.
  EXPECT_EQ(header(*bye, "CSeq"), "2 BYE");
  EXPECT_EQ(param(header(*bye, "To"), "tag"), "callee");
  // After call_hangup the call stays active until the 200 for the BYE arrives.
  EXPECT_TRUE(ua::call_is_active(call));  // ended when the far end answers the BYE
  peer.send(response_to(*bye, 200, "OK"), ua.sip_port());
  ASSERT_TRUE(ua.wait_call_state(call, CallState::Disconnected));
  EXPECT_FALSE(ua::call_is_active(call));
}

TEST_F(Calls, FarEndByeEndsTheCall) {
  int call = -1;
  const std::string invite = establish_outgoing(&call);
  ASSERT_FALSE(invite.empty());
  // Builds the BYE from a 200 with the callee tag and peer_is_caller false, so From carries
  // "callee". The peer starts its own CSeq at 1.
  const std::string bye = peer_in_dialog(peer, "BYE", 1, response_to(invite, 200, "OK", "callee"), false);
  peer.send(bye, ua.sip_port());
  auto ok = peer.expect("SIP/2.0 200");
  ASSERT_TRUE(ok);
  EXPECT_EQ(header(*ok, "CSeq"), "1 BYE");
  auto end = ua.wait_call_state(call, CallState::Disconnected);
  ASSERT_TRUE(end);
  // DISCONNECTED arrives on the stack's thread, because the peer's BYE caused it.
  EXPECT_NE(end->thread, std::this_thread::get_id());
  EXPECT_FALSE(ua::call_is_active(call));
}

TEST_F(Calls, EarlyMediaStartsTheStreamBeforeTheAnswer) {
  int call = -1;
  ASSERT_EQ(ua::call_make_call(acc, target(), 0, &call), 0);
  auto invite = peer.expect("INVITE ");
  ASSERT_TRUE(invite);
  // The 183 carries SDP, so media starts while the call is still CALLING, before EARLY is
  // reported.
  peer.send(response_to(*invite, 183, "Session Progress", "callee", {}, simple_sdp(peer_rtp)), ua.sip_port());
  auto media = ua.wait_for([&](const Event& e) { return e.kind == Event::Kind::MediaState && e.id == call; });
  ASSERT_TRUE(media);
  EXPECT_EQ(media->media, ua::MediaStatus::Active);
  EXPECT_EQ(media->state, CallState::Calling);  // media comes before the EARLY report
  auto early = ua.wait_call_state(call, CallState::Early);
  ASSERT_TRUE(early);
  EXPECT_EQ(early->status, 183);
  peer.send(response_to(*invite, 200, "OK", "callee", {}, simple_sdp(peer_rtp)), ua.sip_port());
  ASSERT_TRUE(ua.wait_call_state(call, CallState::Confirmed));
  size_t media_reports = 0;
  for (const Event& e : ua.events()) media_reports += e.kind == Event::Kind::MediaState ? 1 : 0;
  // The 200 repeats the same SDP, yet only one media report is expected over the whole call.
  EXPECT_EQ(media_reports, 1u);
}

TEST_F(Calls, RecordRoutedDialogSendsAckAndByeThroughTheProxy) {
  // The peer plays a proxy that record-routes; the callee's contact is another socket.
  RawPeer callee;
  int call = -1;
  ASSERT_EQ(ua::call_make_call(acc, target(), 0, &call), 0);
  auto invite = peer.expect("INVITE ");
  ASSERT_TRUE(invite);
  // The peer plays the proxy. The 200's Record-Route points at the peer, while its Contact points
  // at the callee socket.
  const std::string proxy = "127.0.0.1:" + std::to_string(peer.port());
  const std::string extra = "Record-Route: <sip:" + proxy + ";lr;ftag=x>\r\nContact: <sip:bob@127.0.0.1:" +
                            std::to_string(callee.port()) + ">\r\n";
  peer.send(response_to(*invite, 200, "OK", "bob", extra, simple_sdp(peer_rtp)), ua.sip_port());
  auto ack = peer.expect("ACK ");
  ASSERT_TRUE(ack);
  // The ACK's request URI is the callee's Contact, but it is sent to the proxy (the peer receives
  // it) with a Route copied from the Record-Route.
  EXPECT_EQ(first_line(*ack), "ACK sip:bob@127.0.0.1:" + std::to_string(callee.port()) + " SIP/2.0");
  EXPECT_EQ(header(*ack, "Route"), "<sip:" + proxy + ";lr;ftag=x>");
  ASSERT_TRUE(ua.wait_call_state(call, CallState::Confirmed));
  ASSERT_EQ(ua::call_hangup(call), 0);
  auto bye = peer.expect("BYE ");
  ASSERT_TRUE(bye);
  EXPECT_EQ(header(*bye, "Route"), "<sip:" + proxy + ";lr;ftag=x>");
  // The BYE also goes through the proxy, so nothing reaches the callee's socket directly.
  EXPECT_FALSE(callee.receive(200ms));
}

// A CANCEL must match the INVITE's Via (same branch), CSeq number 1 and request URI. After the
// 487, the ACK also reuses the INVITE's Via.
TEST_F(Calls, HangupBeforeAnswerSendsCancelAndEndsWith487) {
  int call = -1;
  ASSERT_EQ(ua::call_make_call(acc, target(), 0, &call), 0);
  auto invite = peer.expect("INVITE ");
  ASSERT_TRUE(invite);
  peer.send(response_to(*invite, 180, "Ringing", "callee"), ua.sip_port());
  ASSERT_TRUE(ua.wait_call_state(call, CallState::Early));
  ASSERT_EQ(ua::call_hangup(call), 0);
  auto cancel = peer.expect("CANCEL ");
  ASSERT_TRUE(cancel);
  EXPECT_EQ(header(*cancel, "CSeq"), "1 CANCEL");
  EXPECT_EQ(header(*cancel, "Via"), header(*invite, "Via"));
  EXPECT_EQ(first_line(*cancel), "CANCEL " + target() + " SIP/2.0");
  peer.send(response_to(*cancel, 200, "OK", "callee"), ua.sip_port());
  peer.send(response_to(*invite, 487, "Request Terminated", "callee"), ua.sip_port());
  auto ack = peer.expect("ACK ");
  ASSERT_TRUE(ack);
  EXPECT_EQ(header(*ack, "Via"), header(*invite, "Via"));  // the INVITE transaction's own ACK
  auto end = ua.wait_call_state(call, CallState::Disconnected);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, 487);
}

// Hanging up before any response holds the CANCEL back until a provisional response arrives. Here
// the 100 is what lets it go.
TEST_F(Calls, HangupBeforeAnyResponseCancelsOnceTheFarEndAnswers) {
  int call = -1;
  ASSERT_EQ(ua::call_make_call(acc, target(), 0, &call), 0);
  auto invite = peer.expect("INVITE ");
  ASSERT_TRUE(invite);
  ASSERT_EQ(ua::call_hangup(call), 0);
  // No CANCEL may go before a provisional response.
  auto early = peer.receive_sip(300ms);
  // rfind with position 0 is a prefix test. Within the 300ms, anything received may only be an
  // INVITE retransmission.
  EXPECT_TRUE(!early || first_line(*early).rfind("INVITE ", 0) == 0);  // at most a retransmission
  peer.send(response_to(*invite, 100, "Trying"), ua.sip_port());
  auto cancel = peer.expect("CANCEL ");
  ASSERT_TRUE(cancel);
  peer.send(response_to(*cancel, 200, "OK"), ua.sip_port());
  peer.send(response_to(*invite, 487, "Request Terminated", "t"), ua.sip_port());
  auto end = ua.wait_call_state(call, CallState::Disconnected);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, 487);
}

// Account 2002 carries digest credentials for any realm ("*"). The 407 is ACKed, then the INVITE
// is resent with the same Call-ID, CSeq 2, and a Proxy-Authorization naming user 2002.
TEST_F(Calls, ChallengedInviteIsSentOnceMoreWithCredentials) {
  ua::AccountConfig cfg;
  cfg.id = "sip:2002@127.0.0.1";
  cfg.cred_info.push_back({"*", "digest", "2002", "pw"});
  int account = -1;
  ASSERT_EQ(ua::acc_add(cfg, false, &account), 0);
  int call = -1;
  ASSERT_EQ(ua::call_make_call(account, target(), 0, &call), 0);
  auto first = peer.expect("INVITE ");
  ASSERT_TRUE(first);
  const std::string challenge = "Proxy-Authenticate: Digest realm=\"pbx\", nonce=\"xyz\"\r\n";
  peer.send(response_to(*first, 407, "Proxy Authentication Required", "p", challenge), ua.sip_port());
  auto ack = peer.expect("ACK ");
  ASSERT_TRUE(ack);
  auto second = peer.expect("INVITE ");
  ASSERT_TRUE(second);
  EXPECT_EQ(header(*second, "CSeq"), "2 INVITE");
  EXPECT_EQ(header(*second, "Call-ID"), header(*first, "Call-ID"));
  EXPECT_EQ(param(header(*second, "Proxy-Authorization"), "username"), "2002");
  // A second challenge ends the call with it.
  peer.send(response_to(*second, 407, "Proxy Authentication Required", "p", challenge), ua.sip_port());
  auto end = ua.wait_call_state(call, CallState::Disconnected);
  ASSERT_TRUE(end);
  // The DISCONNECTED report carries the status of the second 407.
  EXPECT_EQ(end->status, 407);
}

// Three ways to fail: a malformed URI, a host name that cannot be resolved, and account 7, which
// does not exist. Each must return an error and leave call at -1.
TEST_F(Calls, PlacingFailuresReturnAnErrorAndReportNothing) {
  const char* const targets[] = {"not-a-uri", "sip:100@no-such-host.invalid"};
  for (const char* uri : targets) {
    int call = -1;
    EXPECT_NE(ua::call_make_call(acc, uri, 0, &call), 0) << uri;
    EXPECT_EQ(call, -1);
  }
  int call = -1;
  EXPECT_NE(ua::call_make_call(7, target(), 0, &call), 0);  // no such account
  // No event at all may be recorded, not even CALLING, for a call that was never placed.
  EXPECT_TRUE(ua.events().empty());
}

// Keeps the last INVITE text sent so that tests can build a matching CANCEL from it. Each branch
// is made from the call id.
class IncomingCalls : public Calls {
 protected:
  // Sends an INVITE from the peer; returns the 100 Trying the stack answers at once.
  std::string send_invite(const std::string& call_id, const std::string& display = {}) {
    invite = invite_from_peer(peer, ua.sip_port(), call_id, "z9hG4bK" + call_id, simple_sdp(peer_rtp), display);
    peer.send(invite, ua.sip_port());
    auto trying = peer.expect("SIP/2.0 ");
    // An empty string means no response arrived.
    return trying ? *trying : std::string();
  }

  std::string invite;
};

TEST_F(IncomingCalls, TryingAtOnceThenTheApplicationsAnswers) {
  int incoming = -1;
  const std::string trying = send_invite("in-1", "Front desk");
  EXPECT_EQ(first_line(trying), "SIP/2.0 100 Trying");
  auto event = ua.wait_for([](const Event& e) { return e.kind == Event::Kind::IncomingCall; });
  ASSERT_TRUE(event);
  incoming = event->id;
  // INCOMING is already recorded by the time the IncomingCall event is seen, hence the 0ms wait.
  EXPECT_TRUE(ua.wait_call_state(incoming, CallState::Incoming, 0ms));  // reported before the callback

  ua::CallInfo info;
  ASSERT_EQ(ua::call_get_info(incoming, &info), 0);
  EXPECT_EQ(info.role, ua::Role::Callee);
  EXPECT_EQ(info.state, CallState::Incoming);
  EXPECT_EQ(info.remote_contact, "\"Front desk\" <sip:1001@127.0.0.1:" + std::to_string(peer.port()) + ">");

  // Answering 180 reports EARLY inline on the calling thread. The To tag the stack picks in the
  // 180 must reappear in the 200's To and the BYE's From.
  ASSERT_EQ(ua::call_answer(incoming, 180), 0);
  auto early = ua.wait_call_state(incoming, CallState::Early, 0ms);  // inline
  ASSERT_TRUE(early);
  EXPECT_EQ(early->thread, std::this_thread::get_id());
  auto ringing = peer.expect("SIP/2.0 180");
  ASSERT_TRUE(ringing);
  const std::string local_tag = param(header(*ringing, "To"), "tag");
  EXPECT_FALSE(local_tag.empty());

  ASSERT_EQ(ua::call_answer(incoming, 200), 0);
  // CONNECTING and the media report both happen inline during call_answer(200). CONFIRMED comes
  // later, from the stack's thread, once the ACK arrives.
  auto connecting = ua.wait_call_state(incoming, CallState::Connecting, 0ms);
  ASSERT_TRUE(connecting);
  EXPECT_EQ(connecting->thread, std::this_thread::get_id());
  auto media = ua.wait_for([&](const Event& e) { return e.kind == Event::Kind::MediaState && e.id == incoming; }, 0ms);
  ASSERT_TRUE(media);
  EXPECT_EQ(media->media, ua::MediaStatus::Active);
  auto ok = peer.expect("SIP/2.0 200");
  ASSERT_TRUE(ok);
  EXPECT_EQ(param(header(*ok, "To"), "tag"), local_tag);
  EXPECT_NE(body(*ok).find("m=audio "), std::string::npos);
  EXPECT_NE(header(*ok, "Contact").find("sip:2001@127.0.0.1:" + std::to_string(ua.sip_port())), std::string::npos);

  // The 200 is repeated until the ACK comes.
  auto repeated = peer.expect("SIP/2.0 200", 2000ms);
  ASSERT_TRUE(repeated);
  // The ACK uses CSeq 10 to match the INVITE. peer_is_caller true keeps From and To as they appear
  // in the 200.
  peer.send(peer_in_dialog(peer, "ACK", 10, *ok, true), ua.sip_port());
  auto confirmed = ua.wait_call_state(incoming, CallState::Confirmed);
  ASSERT_TRUE(confirmed);
  EXPECT_NE(confirmed->thread, std::this_thread::get_id());
  // After the ACK, no further 200 may arrive within 1.2 seconds.
  EXPECT_FALSE(peer.expect("SIP/2.0 200", 1200ms));

  ASSERT_EQ(ua::call_hangup(incoming), 0);
  auto bye = peer.expect("BYE ");
  ASSERT_TRUE(bye);
  // The BYE goes to the peer's Contact URI, with our tag in From and peer-tag in To.
  EXPECT_EQ(first_line(*bye), "BYE sip:1001@127.0.0.1:" + std::to_string(peer.port()) + " SIP/2.0");
  EXPECT_EQ(param(header(*bye, "From"), "tag"), local_tag);
  EXPECT_EQ(param(header(*bye, "To"), "tag"), "peer-tag");
}

// The INVITE has no body, so the 200 must carry our offer, and media can only start once the ACK
// brings the peer's answer.
TEST_F(IncomingCalls, InviteWithoutOfferGetsOurOfferAndTheAckAnswers) {
  const std::string no_sdp = invite_from_peer(peer, ua.sip_port(), "in-6", "z9hG4bKin-6", "");
  peer.send(no_sdp, ua.sip_port());
  ASSERT_TRUE(peer.expect("SIP/2.0 100"));
  auto event = ua.wait_for([](const Event& e) { return e.kind == Event::Kind::IncomingCall; });
  ASSERT_TRUE(event);
  ASSERT_EQ(ua::call_answer(event->id, 200), 0);
  auto ok = peer.expect("SIP/2.0 200");
  ASSERT_TRUE(ok);
  EXPECT_NE(body(*ok).find("m=audio "), std::string::npos);  // our offer
  // No media report may come within 100ms of the 200, before the ACK is sent.
  EXPECT_FALSE(ua.wait_for([](const Event& e) { return e.kind == Event::Kind::MediaState; }, 100ms));
  peer.send(peer_in_dialog(peer, "ACK", 10, *ok, true, simple_sdp(peer_rtp)), ua.sip_port());
  auto media = ua.wait_for([](const Event& e) { return e.kind == Event::Kind::MediaState; });
  ASSERT_TRUE(media);
  EXPECT_EQ(media->media, ua::MediaStatus::Active);
  EXPECT_TRUE(ua.wait_call_state(event->id, CallState::Confirmed));
}

TEST_F(IncomingCalls, RecordRouteIsCopiedIntoTheAnswersAndUsedForBye) {
  std::string routed = invite_from_peer(peer, ua.sip_port(), "in-7", "z9hG4bKin-7", simple_sdp(peer_rtp));
  const std::string proxy_a = "<sip:127.0.0.1:" + std::to_string(peer.port()) + ";lr;ftag=a>";
  const std::string proxy_b = "<sip:127.0.0.2:5999;lr>";
  // Both routes go into a single Record-Route header, inserted before From:. The 180, the 200 and
  // the BYE's Route list must each keep them in the same order.
  routed.insert(routed.find("From:"), "Record-Route: " + proxy_a + ", " + proxy_b + "\r\n");
  peer.send(routed, ua.sip_port());
  auto event = ua.wait_for([](const Event& e) { return e.kind == Event::Kind::IncomingCall; });
  ASSERT_TRUE(event);
  ASSERT_EQ(ua::call_answer(event->id, 180), 0);
  ASSERT_EQ(ua::call_answer(event->id, 200), 0);
  for (const char* code : {"SIP/2.0 180", "SIP/2.0 200"}) {
    auto answer = peer.expect(code);
    ASSERT_TRUE(answer) << code;
    EXPECT_EQ(headers(*answer, "Record-Route"), (std::vector<std::string>{proxy_a, proxy_b})) << code;
  }
  ASSERT_EQ(ua::call_hangup(event->id), 0);
  auto bye = peer.expect("BYE ");  // to the first route, which is the peer
  ASSERT_TRUE(bye);
  EXPECT_EQ(headers(*bye, "Route"), (std::vector<std::string>{proxy_a, proxy_b}));
}

TEST_F(IncomingCalls, CancelGives487AndEndsTheCall) {
  send_invite("in-2");
  auto event = ua.wait_for([](const Event& e) { return e.kind == Event::Kind::IncomingCall; });
  ASSERT_TRUE(event);
  ASSERT_EQ(ua::call_answer(event->id, 180), 0);
  ASSERT_TRUE(peer.expect("SIP/2.0 180"));
  // The CANCEL is the stored INVITE with its method and CSeq method changed. It keeps the same Via
  // branch, so it matches the INVITE transaction. The Content-Type, the body and the old length
  // are cut off and replaced by a zero length.
  std::string cancel = invite;
  cancel.replace(0, 6, "CANCEL");
  cancel.replace(cancel.find("CSeq: 10 INVITE"), 15, "CSeq: 10 CANCEL");
  cancel = cancel.substr(0, cancel.find("Content-Type")) + "Content-Length: 0\r\n\r\n";
  peer.send(cancel, ua.sip_port());
  std::vector<std::string> answers;
  // The 200 for the CANCEL and the 487 for the INVITE may arrive in either order, so they are
  // sorted before comparing.
  for (int i = 0; i < 2; ++i) {
    auto answer = peer.receive_sip();
    ASSERT_TRUE(answer);
    answers.push_back(first_line(*answer) + " / " + header(*answer, "CSeq"));
  }
  std::sort(answers.begin(), answers.end());
  EXPECT_EQ(answers[0], "SIP/2.0 200 OK / 10 CANCEL");
  EXPECT_EQ(answers[1], "SIP/2.0 487 Request Terminated / 10 INVITE");
  auto end = ua.wait_call_state(event->id, CallState::Disconnected);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->status, 487);
}

TEST_F(IncomingCalls, BusyAnswerFromTheCallbackEndsTheCallInline) {
  send_invite("in-3");
  auto event = ua.wait_for([](const Event& e) { return e.kind == Event::Kind::IncomingCall; });
  ASSERT_TRUE(event);
  // Refusing with 486 reports DISCONNECTED inline on the calling thread.
  ASSERT_EQ(ua::call_answer(event->id, 486), 0);
  auto end = ua.wait_call_state(event->id, CallState::Disconnected, 0ms);
  ASSERT_TRUE(end);
  EXPECT_EQ(end->thread, std::this_thread::get_id());
  EXPECT_EQ(end->status, 486);
  auto busy = peer.expect("SIP/2.0 486");
  ASSERT_TRUE(busy);
  // The final response is repeated until the peer's ACK.
  ASSERT_TRUE(peer.expect("SIP/2.0 486", 2000ms));
  EXPECT_FALSE(ua::call_is_active(event->id));
}

// The offer's only codec, FOO on 98, is not in our list. The stack answers 100 and then 488 with a
// To tag on its own, and the application never receives an IncomingCall event.
TEST_F(IncomingCalls, UnanswerableOfferIsRefusedWith488) {
  const std::string sdp =
      "v=0\r\no=- 1 1 IN IP4 127.0.0.1\r\ns=-\r\nc=IN IP4 127.0.0.1\r\nt=0 0\r\n"
      "m=audio 4000 RTP/AVP 98\r\na=rtpmap:98 FOO/8000\r\n";
  peer.send(invite_from_peer(peer, ua.sip_port(), "in-4", "z9hG4bKin-4", sdp), ua.sip_port());
  EXPECT_TRUE(peer.expect("SIP/2.0 100"));
  auto refused = peer.expect("SIP/2.0 488");
  ASSERT_TRUE(refused);
  EXPECT_FALSE(param(header(*refused, "To"), "tag").empty());
  EXPECT_FALSE(ua.wait_for([](const Event& e) { return e.kind == Event::Kind::IncomingCall; }, 300ms));
}

TEST_F(IncomingCalls, ReInviteIsAnsweredWithTheCurrentMedia) {
  send_invite("in-5");
  auto event = ua.wait_for([](const Event& e) { return e.kind == Event::Kind::IncomingCall; });
  ASSERT_TRUE(event);
  ASSERT_EQ(ua::call_answer(event->id, 200), 0);
  auto ok = peer.expect("SIP/2.0 200");
  ASSERT_TRUE(ok);
  peer.send(peer_in_dialog(peer, "ACK", 10, *ok, true), ua.sip_port());
  ASSERT_TRUE(ua.wait_call_state(event->id, CallState::Confirmed));
  auto media_reports = [&] {
    size_t count = 0;
    for (const Event& e : ua.events()) count += e.kind == Event::Kind::MediaState && e.id == event->id ? 1 : 0;
    return count;
  };
  ASSERT_EQ(media_reports(), 1u);

  // The re-INVITE uses CSeq 11 and moves the peer's media two ports up.
  peer.send(peer_in_dialog(peer, "INVITE", 11, *ok, true, simple_sdp(static_cast<uint16_t>(peer_rtp + 2))),
            ua.sip_port());
  auto reinvite_ok = peer.expect("SIP/2.0 200");
  ASSERT_TRUE(reinvite_ok);
  EXPECT_EQ(header(*reinvite_ok, "CSeq"), "11 INVITE");
  // Same local media port as before.
  const std::string first_m = body(*ok).substr(body(*ok).find("m=audio"), 14);
  EXPECT_EQ(body(*reinvite_ok).substr(body(*reinvite_ok).find("m=audio"), 14), first_m);
  // Only the CSeq and dialog headers matter here, so the original 200 still serves to build the
  // ACK for CSeq 11.
  peer.send(peer_in_dialog(peer, "ACK", 11, *ok, true), ua.sip_port());
  // Polls for up to 100 × 20ms = 2 seconds for the second media report, which the re-INVITE
  // causes.
  for (int i = 0; i < 100 && media_reports() < 2; ++i) std::this_thread::sleep_for(20ms);
  EXPECT_EQ(media_reports(), 2u);
  ua::CallInfo info;
  ASSERT_EQ(ua::call_get_info(event->id, &info), 0);
  EXPECT_EQ(info.media_status, ua::MediaStatus::Active);
  EXPECT_EQ(info.state, CallState::Confirmed);
}

// An OPTIONS outside any dialog gets a 200 with a To tag and an Allow header that lists INVITE.
TEST_F(Calls, OptionsIsAnswered200) {
  const std::string options =
      "OPTIONS sip:2001@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(peer.port()) +
      ";branch=z9hG4bKopt1\r\nFrom: <sip:probe@127.0.0.1>;tag=o1\r\nTo: <sip:2001@127.0.0.1>\r\n"
      "Call-ID: opt-1\r\nCSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n";
  peer.send(options, ua.sip_port());
  auto ok = peer.expect("SIP/2.0 ");
  ASSERT_TRUE(ok);
  EXPECT_EQ(first_line(*ok), "SIP/2.0 200 OK");
  EXPECT_FALSE(param(header(*ok, "To"), "tag").empty());
  EXPECT_NE(header(*ok, "Allow").find("INVITE"), std::string::npos);
  // A request for a dialog that does not exist.
  std::string bye = options;
  bye.replace(0, 7, "BYE");
  bye.replace(bye.find("CSeq: 1 OPTIONS"), 15, "CSeq: 1 BYE");
  bye.replace(bye.find("branch=z9hG4bKopt1"), 18, "branch=z9hG4bKbye1");
  bye.replace(bye.find("To: <sip:2001@127.0.0.1>"), 24, "To: <sip:2001@127.0.0.1>;tag=none");
  peer.send(bye, ua.sip_port());
  auto refused = peer.expect("SIP/2.0 ");
  ASSERT_TRUE(refused);
  EXPECT_EQ(first_line(*refused).substr(0, 11), "SIP/2.0 481");
}

// Sets up three calls: one confirmed outgoing, one early outgoing, and one incoming still ringing.
// call_hangup_all must end them with a BYE, a CANCEL and a 603 respectively.
TEST_F(Calls, HangupAllEndsEachCallAsItsStateRequires) {
  int talking = -1;
  const std::string talking_invite = establish_outgoing(&talking);
  ASSERT_FALSE(talking_invite.empty());
  int ringing = -1;
  ASSERT_EQ(ua::call_make_call(acc, target(), 0, &ringing), 0);
  auto ringing_invite = peer.expect("INVITE ");
  ASSERT_TRUE(ringing_invite);
  peer.send(response_to(*ringing_invite, 180, "Ringing", "callee2"), ua.sip_port());
  ASSERT_TRUE(ua.wait_call_state(ringing, CallState::Early));
  peer.send(invite_from_peer(peer, ua.sip_port(), "in-all", "z9hG4bKin-all", simple_sdp(peer_rtp)), ua.sip_port());
  auto offered = ua.wait_for([](const Event& e) { return e.kind == Event::Kind::IncomingCall; });
  ASSERT_TRUE(offered);
  const int incoming = offered->id;

  ua::call_hangup_all();
  // The ringing incoming call is refused inside the call, on this thread.
  auto refused = ua.wait_call_state(incoming, CallState::Disconnected, 0ms);
  ASSERT_TRUE(refused);
  EXPECT_EQ(refused->thread, std::this_thread::get_id());
  std::set<std::string> sent;
  // Reads until all three kinds are seen or receive_sip times out. The set ignores retransmissions
  // and any other message.
  while (sent.size() < 3) {
    auto msg = peer.receive_sip();
    if (!msg) break;
    const std::string line = first_line(*msg);
    if (line.rfind("BYE ", 0) == 0) sent.insert("BYE " + header(*msg, "Call-ID"));
    if (line.rfind("CANCEL ", 0) == 0) sent.insert("CANCEL " + header(*msg, "Call-ID"));
    if (line.rfind("SIP/2.0 603", 0) == 0) sent.insert("603 " + header(*msg, "Call-ID"));
  }
  EXPECT_EQ(sent, (std::set<std::string>{"BYE " + header(talking_invite, "Call-ID"),
                                         "CANCEL " + header(*ringing_invite, "Call-ID"), "603 in-all"}));
}

// User data 77 is given when the call is placed and can then be replaced. Calls on kInvalidId are
// refused and read as 0, and so are calls on a call that has ended.
TEST_F(Calls, UserDataStaysWithItsCall) {
  int call = -1;
  ASSERT_EQ(ua::call_make_call(acc, target(), 77, &call), 0);
  EXPECT_EQ(ua::call_get_user_data(call), 77);
  ASSERT_EQ(ua::call_set_user_data(call, 78), 0);
  EXPECT_EQ(ua::call_get_user_data(call), 78);
  // No call, no data: attaching to -1 (a placing that failed) is refused.
  EXPECT_NE(ua::call_set_user_data(ua::kInvalidId, 5), 0);
  EXPECT_EQ(ua::call_get_user_data(ua::kInvalidId), 0);

  auto invite = peer.expect("INVITE ");
  ASSERT_TRUE(invite);
  peer.send(response_to(*invite, 486, "Busy Here", "callee"), ua.sip_port());
  ASSERT_TRUE(ua.wait_call_state(call, CallState::Disconnected));
  EXPECT_NE(ua::call_set_user_data(call, 79), 0);
  EXPECT_EQ(ua::call_get_user_data(call), 0);
}

TEST_F(Calls, BurstOfRequestsArrivingWhileTheStackIsBusyIsAllAnswered) {
  // The socket must hold what arrives while the worker cannot read: the system's default
  // receive buffer holds only a hundred or so datagrams.
  constexpr int kBurst = 600;
  long system_cap = 0;
  // The peer's receive buffer is raised to 8 MiB to hold all 600 answers. The test is skipped when
  // the system cap on socket buffers is below 1 MiB.
  std::ifstream("/proc/sys/net/core/rmem_max") >> system_cap;
  if (system_cap < 1024 * 1024) GTEST_SKIP() << "the system caps socket buffers at " << system_cap << " bytes";
  peer.set_receive_buffer(8 * 1024 * 1024);
  {
    // The worker waits for the API lock, as it does while the application is inside a call.
    std::lock_guard busy(ua::detail::api_mutex());
    // While api_mutex is held, the stack's thread cannot serve requests, so all 600 OPTIONS pile
    // up in the UA's socket.
    for (int i = 0; i < kBurst; ++i) {
      const std::string n = std::to_string(i);
      peer.send("OPTIONS sip:2001@127.0.0.1 SIP/2.0\r\nVia: SIP/2.0/UDP 127.0.0.1:" + std::to_string(peer.port()) +
                    ";branch=z9hG4bKburst" + n + "\r\nFrom: <sip:probe@127.0.0.1>;tag=b" + n +
                    "\r\nTo: <sip:2001@127.0.0.1>\r\nCall-ID: burst-" + n +
                    "\r\nCSeq: 1 OPTIONS\r\nMax-Forwards: 70\r\nContent-Length: 0\r\n\r\n",
                ua.sip_port());
    }
  }
  std::set<std::string> answered;
  while (auto ok = peer.expect("SIP/2.0 200", 3000ms)) answered.insert(header(*ok, "Call-ID"));
  EXPECT_EQ(answered.size(), static_cast<size_t>(kBurst));
}

// The callback runs on the stack's thread, so it stores connect_duration_sec from each
// DISCONNECTED report under the mutex and wakes the test.
TEST(CallDuration, CountsFromTheAnswerAndIsKeptForTheEndReport) {
  std::mutex mutex;
  std::condition_variable ended;
  std::vector<long> at_end;  // connect_duration_sec read inside each DISCONNECTED report
  UaHarness::Options options;
  options.on_call_state = [&](int, const ua::CallInfo& info) {
    if (info.state != CallState::Disconnected) return;
    std::lock_guard lock(mutex);
    at_end.push_back(info.connect_duration_sec);
    ended.notify_all();
  };
  UaHarness ua(options);
  ASSERT_EQ(ua.status(), 0);
  RawPeer peer;
  const int acc = ua.add_local_account("2001");
  const std::string target = "sip:100@127.0.0.1:" + std::to_string(peer.port());

  // Rang for over a second, never answered: nothing was connected.
  int rung = -1;
  ASSERT_EQ(ua::call_make_call(acc, target, 0, &rung), 0);
  auto invite = peer.expect("INVITE ");
  ASSERT_TRUE(invite);
  peer.send(response_to(*invite, 180, "Ringing", "callee"), ua.sip_port());
  ASSERT_TRUE(ua.wait_call_state(rung, CallState::Early));
  std::this_thread::sleep_for(1200ms);
  // This call rang for 1.2 seconds but was never answered, so its duration at the end is expected
  // to be 0.
  peer.send(response_to(*invite, 486, "Busy Here", "callee"), ua.sip_port());
  ASSERT_TRUE(ua.wait_call_state(rung, CallState::Disconnected));

  // Answered, talked for over a second, ended by the far end.
  int talked = -1;
  ASSERT_EQ(ua::call_make_call(acc, target, 0, &talked), 0);
  invite = peer.expect("INVITE ");
  ASSERT_TRUE(invite);
  const std::string ok = response_to(*invite, 200, "OK", "callee", "Contact: <" + target + ">\r\n",
                                     simple_sdp(free_port_range(2)));
  peer.send(ok, ua.sip_port());
  ASSERT_TRUE(ua.wait_call_state(talked, CallState::Confirmed));
  std::this_thread::sleep_for(1200ms);
  ua::CallInfo info;
  ASSERT_EQ(ua::call_get_info(talked, &info), 0);
  EXPECT_GE(info.connect_duration_sec, 1);
  // The BYE is built from the 200 with peer_is_caller false, so its From carries the callee tag.
  peer.send(peer_in_dialog(peer, "BYE", 1, ok, false), ua.sip_port());
  ASSERT_TRUE(ua.wait_call_state(talked, CallState::Disconnected));

  std::unique_lock lock(mutex);
  // Waits up to 5 seconds for both end reports, because the second one is produced on the stack's
  // thread.
  ASSERT_TRUE(ended.wait_for(lock, 5000ms, [&] { return at_end.size() == 2; })) << at_end.size();
  EXPECT_EQ(at_end[0], 0);
  EXPECT_GE(at_end[1], 1);
}

TEST(CallShutdown, DestroyingTheStackEndsAnEstablishedCallWithBye) {
  RawPeer peer;
  // The harness is held in an optional so it can outlive ua::destroy and be reset explicitly at
  // the end.
  std::optional<UaHarness> ua(std::in_place);
  ASSERT_EQ(ua->status(), 0);
  const int acc = ua->add_local_account("2001");
  int call = -1;
  ASSERT_EQ(ua::call_make_call(acc, "sip:100@127.0.0.1:" + std::to_string(peer.port()), 0, &call), 0);
  auto invite = peer.expect("INVITE ");
  ASSERT_TRUE(invite);
  peer.send(response_to(*invite, 200, "OK", "callee", {}, simple_sdp(free_port_range(2))), ua->sip_port());
  ASSERT_TRUE(ua->wait_call_state(call, CallState::Confirmed));

  // The far end answers the BYE while the destroying thread polls the transport.
  std::thread far_end([&] {
    if (auto bye = peer.expect("BYE ")) peer.send(response_to(*bye, 200, "OK"), ua->sip_port());
  });
  EXPECT_EQ(ua::destroy(), 0);
  far_end.join();
  auto end = ua->wait_call_state(call, CallState::Disconnected, 0ms);
  ASSERT_TRUE(end);
  // DISCONNECTED is reported on the thread that called destroy.
  EXPECT_EQ(end->thread, std::this_thread::get_id());
  EXPECT_FALSE(ua::is_created());
  ua.reset();
}

}  // namespace
}  // namespace tvx::sip::testing
