/*
 * Builds a SIP INVITE with an SDP body of exactly the requested size. It appends the same
 * attribute line until the text is long enough, then cuts it to size. A small size cuts into the
 * request itself: size 3 gives "INV" and size 0 an empty string.
 */
#pragma once
// A SIP INVITE padded with SDP attribute lines to exactly the size asked for.
#include <cstddef>
#include <string>

namespace tvx::sipcrypto::testing {

inline std::string sample_sip_message(size_t size) {
  std::string text =
      "INVITE sip:2001@192.168.10.5 SIP/2.0\r\n"
      "Via: SIP/2.0/UDP 192.168.10.20:5060;rport;branch=z9hG4bKPj3f9c1a0b7e\r\n"
      "Max-Forwards: 70\r\n"
      "From: <sip:1001@192.168.10.5>;tag=8d1e5c0a4f\r\n"
      "To: <sip:2001@192.168.10.5>\r\n"
      "Contact: <sip:1001@192.168.10.20:5060>\r\n"
      "Call-ID: 5b2f7e9a0c1d4e6f8a3b@192.168.10.20\r\n"
      "CSeq: 4711 INVITE\r\n"
      "Allow: PRACK, INVITE, ACK, BYE, CANCEL, UPDATE, SUBSCRIBE, NOTIFY, REFER, MESSAGE, OPTIONS\r\n"
      "Supported: replaces, 100rel, timer, norefersub\r\n"
      "User-Agent: Tarnvox\r\n"
      "Content-Type: application/sdp\r\n\r\n"
      "v=0\r\no=- 3456789012 3456789012 IN IP4 192.168.10.20\r\ns=rtpmedia\r\n"
      "c=IN IP4 192.168.10.20\r\nt=0 0\r\nm=audio 4000 RTP/AVP 18 104 8 0 101\r\n";
  while (text.size() < size) text += "a=rtpmap:101 telephone-event/8000\r\n";
  // The loop can overshoot by up to one attribute line, so the text is cut back to the exact size.
  text.resize(size);
  return text;
}

}  // namespace tvx::sipcrypto::testing
