#pragma once
// A SIP message held in oSIP's structures: parsing, printing and the few fields the stack
// reads and writes. Move-only; owns its osip_message_t.
#include <cstdint>
#include <string>
#include <string_view>

#include "stack/base/status.h"
#include "stack/sip/address.h"
#include "stack/sip/osip_support.h"

namespace tvx::sip {

using base::status_t;

class Message {
 public:
  Message() = default;
  explicit Message(OsipMessagePtr msg) : msg_(std::move(msg)) {}

  // kSipErrInvalidMsg when the text is not a SIP message with the mandatory headers.
  static status_t parse(std::string_view text, Message* out);
  // A request with its start line only.
  static status_t make_request(const std::string& method, const std::string& request_uri, Message* out);
  // A response to request: its Via headers, From, To, Call-ID and CSeq copied.
  static Message make_response(const Message& request, int code, const std::string& reason = {});

  bool valid() const { return msg_ != nullptr; }
  bool is_request() const;
  std::string method() const;  // request method; the CSeq method for responses
  std::string request_uri() const;
  int status_code() const;
  std::string reason() const;

  std::string call_id() const;
  uint32_t cseq_number() const;
  std::string cseq_method() const;
  std::string top_via_branch() const;
  std::string from_tag() const;
  std::string to_tag() const;
  std::string from_text() const;  // the whole From header value as printed
  std::string to_text() const;
  std::string from_uri() const;  // the From header's URI alone
  std::string top_via_text() const;
  std::string contact_text() const;  // the first Contact as printed, "" when none
  std::string contact_uri() const;   // the first Contact's URI alone
  int expires_header() const;        // -1 when there is no Expires header

  // The first header of that name (case-insensitive), "" when none.
  std::string header(const char* name) const;
  std::string body() const;
  std::string content_type() const;  // "type/subtype"

  void add_header(const char* name, const std::string& value);
  void set_via(const std::string& value);  // adds a Via on top
  void set_from(const std::string& value);
  void set_to(const std::string& value);
  void set_to_tag(const std::string& tag);
  void set_call_id(const std::string& value);
  void set_cseq(uint32_t number, const std::string& method);
  void set_contact(const std::string& value);
  void set_body(const std::string& content_type, const std::string& body);

  // Marks the top Via with the address the request really came from (received, rport).
  void stamp_top_via(const std::string& source_ip, uint16_t source_port);
  // Where a response to this request goes: the top Via's received/rport, else its sent-by.
  bool response_destination(std::string* host, uint16_t* port) const;

  // Prints the message with oSIP; kSipErrInvalidMsg when it cannot be printed.
  status_t print(std::string* out) const;
  // "Request msg INVITE/cseq=1" or "Response msg 200/INVITE/cseq=1", for log lines.
  std::string summary() const;

  osip_message_t* raw() const { return msg_.get(); }

 private:
  OsipMessagePtr msg_;
};

// Splits a SIP URI text into user, host and port (0 when absent); false when not a SIP URI.
bool split_sip_uri(const std::string& uri, std::string* user, std::string* host, uint16_t* port);
// Resolves the host of a SIP URI (port 5060 when it names none). Blocks for as long as the
// system's resolver takes: never call it under the stack's lock.
status_t resolve_sip_uri(const std::string& uri, SocketAddress* out);

}  // namespace tvx::sip
