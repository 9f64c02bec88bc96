// Offers whose media cannot start (an address we cannot send to, no codec besides
// telephone-event) are refused with 488, in a new INVITE and in a re-INVITE, whose refusal
// leaves the running stream as it was. An offer holding with 0.0.0.0 is answered as a hold:
// nothing goes to that address, which Linux would deliver to this host.
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/socket.h>

#include <array>
#include <sstream>

#include "stack/media/transport_udp.h"
#include "tests/robustness/stack_probe.h"

namespace tvx::robustness {
namespace {

using sip::testing::body;
using sip::testing::Event;
using sip::testing::first_line;

// The RTP and RTCP ports a peer offers, bound on every local address, counting what arrives.
class OfferedPorts {
 public:
  OfferedPorts() {
    for (int attempt = 0; attempt < 20 && !bound_; ++attempt) {
      const uint16_t base = sip::testing::free_port_range(2);
      bound_ = media::UdpSocket::bind_any(base, &rtp_) == 0 && media::UdpSocket::bind_any(base + 1, &rtcp_) == 0;
    }
  }
  bool bound() const { return bound_; }
  uint16_t rtp_port() const { return rtp_.local_port(); }

  // Datagrams that reach either port within the time.
  size_t count_for(std::chrono::milliseconds time) {
    size_t count = 0;
    std::array<pollfd, 2> fds{pollfd{rtp_.fd(), POLLIN, 0}, pollfd{rtcp_.fd(), POLLIN, 0}};
    std::array<uint8_t, 2048> buffer{};
    const auto deadline = std::chrono::steady_clock::now() + time;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
      if (::poll(fds.data(), fds.size(), static_cast<int>(std::max<long long>(left.count(), 1))) <= 0) continue;
      for (const pollfd& p : fds) {
        if ((p.revents & POLLIN) && ::recv(p.fd, buffer.data(), buffer.size(), 0) >= 0) ++count;
      }
    }
    return count;
  }

 private:
  media::UdpSocket rtp_;
  media::UdpSocket rtcp_;
  bool bound_ = false;
};

// The version field of a message's SDP origin line ("o=- id version IN IP4 addr").
uint64_t sdp_version(const std::string& msg) {
  std::istringstream origin(body(msg).substr(body(msg).find("o=")));
  std::string user, id;
  uint64_t version = 0;
  origin >> user >> id >> version;
  return version;
}

std::string offer_on(uint16_t rtp_port, const std::string& session_connection, const std::string& formats) {
  return "v=0\r\no=- 7 7 IN IP4 127.0.0.1\r\ns=peer\r\n" + session_connection + "t=0 0\r\nm=audio " +
         std::to_string(rtp_port) + " RTP/AVP " + formats;
}

const std::string kCodecs = "0 101\r\na=rtpmap:0 PCMU/8000\r\na=rtpmap:101 telephone-event/8000\r\na=sendrecv\r\n";

struct OfferCase {
  const char* name;
  std::string connection;  // session-level c= line, may be empty
  std::string formats;     // the m= line's formats and the media attributes
  int code;                // 488, or 200 for a hold
};

void PrintTo(const OfferCase& c, std::ostream* out) { *out << c.name; }

class UnservableOffer : public ::testing::TestWithParam<std::tuple<OfferCase, bool>> {
 protected:
  void SetUp() override {
    ASSERT_EQ(ua.status(), 0);
    ASSERT_NE(ua.add_local_account("2001"), -1);
    ASSERT_TRUE(running.bound());
    ASSERT_TRUE(offered.bound());
  }

  // Sends an INVITE (cseq 1) with the SDP and waits for its final response.
  std::optional<std::string> invite(const std::string& sdp) {
    std::string text = invite_text(peer.port(), ua.sip_port(), "unservable", 1);
    text = text.substr(0, text.find("Content-Length:")) + "Content-Length: " + std::to_string(sdp.size()) +
           "\r\n\r\n" + sdp;
    peer.send(text, ua.sip_port());
    if (!peer.expect("SIP/2.0 100")) return std::nullopt;
    // A refused offer is never offered to the application; any other is answered.
    auto incoming = ua.wait_for([](const Event& e) { return e.kind == Event::Kind::IncomingCall; }, 500ms);
    if (incoming) {
      call = incoming->id;
      ua::call_answer(call, 200);
    }
    return peer.expect("SIP/2.0 ");
  }

  std::optional<std::string> reinvite(const std::string& sdp, const std::string& dialog_msg, uint32_t cseq = 2) {
    std::string text = in_dialog_text(peer.port(), "INVITE", cseq, dialog_msg, true);
    text = text.substr(0, text.find("Content-Length:")) + "Content-Type: application/sdp\r\nContent-Length: " +
           std::to_string(sdp.size()) + "\r\n\r\n" + sdp;
    peer.send(text, ua.sip_port());
    return peer.expect("SIP/2.0 ");
  }

  // The ACK of a 2xx, or of a refusal (which belongs to the INVITE's own transaction).
  void ack(uint32_t cseq, const std::string& dialog_msg, bool of_refusal = false) {
    std::string text = in_dialog_text(peer.port(), "ACK", cseq, dialog_msg, true);
    const std::string branch = "z9hG4bK-ACK" + std::to_string(cseq);
    if (of_refusal) text.replace(text.find(branch), branch.size(), "z9hG4bK-INVITE" + std::to_string(cseq));
    peer.send(text, ua.sip_port());
  }

  // Connects the call's stream to the bridge both ways, as the program does for active media,
  // so that it would send if it could.
  void connect_media() {
    ua::CallInfo info;
    ASSERT_TRUE(eventually([&] { return ua::call_get_info(call, &info) == 0 && info.conf_slot >= 0; }));
    ua::conf_connect(0, info.conf_slot);
    ua::conf_connect(info.conf_slot, 0);
  }

  ua::MediaStatus media_status() {
    ua::CallInfo info;
    return ua::call_get_info(call, &info) == 0 ? info.media_status : ua::MediaStatus::None;
  }

  UaHarness ua;
  RawPeer peer;
  OfferedPorts running;  // where an established call's stream sends
  OfferedPorts offered;  // what the case's offer names
  int call = -1;
};

TEST_P(UnservableOffer, IsRefusedOrHeldAndNothingGoesWhereItCannot) {
  const auto& [c, in_reinvite] = GetParam();
  const std::string sdp = offer_on(offered.rtp_port(), c.connection, c.formats);
  std::optional<std::string> answer;
  std::string dialog;
  if (in_reinvite) {
    const auto ok = invite(offer_on(running.rtp_port(), "c=IN IP4 127.0.0.1\r\n", kCodecs));
    ASSERT_TRUE(ok);
    ASSERT_EQ(first_line(*ok), "SIP/2.0 200 OK");
    dialog = *ok;
    ack(1, dialog);
    ASSERT_TRUE(ua.wait_call_state(call, ua::CallState::Confirmed));
    connect_media();
    ASSERT_GT(running.count_for(500ms), 5u) << "the running call sends nothing";
    answer = reinvite(sdp, dialog);
  } else {
    answer = invite(sdp);
  }
  ASSERT_TRUE(answer);
  ASSERT_EQ(first_line(*answer).substr(0, 11), "SIP/2.0 " + std::to_string(c.code)) << first_line(*answer);

  if (c.code == 488) {
    if (!in_reinvite) return;
    // The refused re-INVITE left the running stream alone.
    ack(2, dialog, true);
    EXPECT_EQ(media_status(), ua::MediaStatus::Active);
    EXPECT_GT(running.count_for(500ms), 5u) << "the refusal stopped the running stream";
    // The next answer's version is one above the last SDP that went out.
    const auto next = reinvite(offer_on(running.rtp_port(), "c=IN IP4 127.0.0.1\r\n", kCodecs), dialog, 3);
    ASSERT_TRUE(next);
    ASSERT_EQ(first_line(*next), "SIP/2.0 200 OK");
    ack(3, dialog);
    EXPECT_EQ(sdp_version(*next), sdp_version(dialog) + 1);
    return;
  }

  // Held with 0.0.0.0: we may receive but send nothing.
  EXPECT_NE(body(*answer).find("a=recvonly"), std::string::npos) << body(*answer);
  EXPECT_EQ(body(*answer).find("a=sendrecv"), std::string::npos) << body(*answer);
  ack(in_reinvite ? 2 : 1, *answer);
  if (!in_reinvite) {
    ASSERT_TRUE(ua.wait_call_state(call, ua::CallState::Confirmed));
  }
  EXPECT_TRUE(eventually([&] { return media_status() == ua::MediaStatus::RemoteHold; }));
  connect_media();
  running.count_for(100ms);  // what the earlier stream sent before the hold
  EXPECT_EQ(offered.count_for(1500ms) + running.count_for(10ms), 0u) << "packets reached this host";
}

INSTANTIATE_TEST_SUITE_P(
    Cases, UnservableOffer,
    ::testing::Combine(
        ::testing::Values(OfferCase{"ipv6", "c=IN IP6 ::1\r\n", kCodecs, 488},
                          OfferCase{"host_name", "c=IN IP4 peer.example.net\r\n", kCodecs, 488},
                          OfferCase{"no_connection", "", kCodecs, 488},
                          OfferCase{"events_only", "c=IN IP4 127.0.0.1\r\n",
                                    "101\r\na=rtpmap:101 telephone-event/8000\r\na=sendrecv\r\n", 488},
                          OfferCase{"hold_address", "c=IN IP4 0.0.0.0\r\n", kCodecs, 200}),
        ::testing::Bool()),
    [](const auto& param_info) {
      const bool in_reinvite = std::get<1>(param_info.param);
      return std::string(std::get<0>(param_info.param).name) + (in_reinvite ? "_reinvite" : "_invite");
    });

}  // namespace
}  // namespace tvx::robustness
