/*
 * Wraps osip's parsed message for the SIP stack: it parses received text, builds requests and
 * responses, reads header fields as std::string and edits headers before printing the message back
 * to wire text. Accessors return an empty string, 0 or -1 when the message or field is absent, so
 * callers test for emptiness rather than null. A response is built by copying the request's
 * transaction and dialog headers. stamp_top_via and response_destination share the top Via's
 * received and rport parameters: the first records where a request came from, and the second
 * routes its response back there. Free functions split and resolve sip URIs, defaulting to port
 * 5060.
 */
#include "stack/sip/message.h"

#include <cstring>

namespace tvx::sip {
namespace {

// Copies into osip-allocated memory, because the osip setters that keep the pointer later free it
// with osip's own allocator.
char* dup(const std::string& text) { return osip_strdup(text.c_str()); }

// The present flag separates an absent parameter from one without a value: a bare ";rport" is
// present but yields an empty string.
std::string generic_param(osip_list_t* params, const char* name, bool* present = nullptr) {
  osip_generic_param_t* param = nullptr;
  // osip's lookup takes a non-const char*, so the name is cast; the lookup only reads it.
  const bool found = osip_generic_param_get_byname(params, const_cast<char*>(name), &param) == 0 && param;
  if (present) *present = found;
  if (!found || param->gvalue == nullptr) return {};
  return param->gvalue;
}

osip_via_t* top_via(osip_message_t* msg) {
  osip_via_t* via = nullptr;
  if (osip_message_get_via(msg, 0, &via) != 0) return nullptr;
  return via;
}

}  // namespace

status_t Message::parse(std::string_view text, Message* out) {
  ensure_osip_ready();
  osip_message_t* raw = nullptr;
  if (osip_message_init(&raw) != 0) return base::kErrNoMemory;
  // Ownership passes to the smart pointer right after init, so every early return below frees the
  // partly filled message.
  OsipMessagePtr msg(raw);
  if (osip_message_parse(raw, text.data(), text.size()) != 0) return base::kSipErrInvalidMsg;
  // The stack needs these to match transactions and dialogs.
  if (raw->call_id == nullptr || raw->cseq == nullptr || raw->from == nullptr || raw->to == nullptr ||
      osip_list_size(&raw->vias) == 0 || raw->cseq->method == nullptr || raw->cseq->number == nullptr) {
    return base::kSipErrMissingHeader;
  }
  // Only requests must carry a method and Request-URI; a response has neither.
  if (MSG_IS_REQUEST(raw) && (raw->sip_method == nullptr || raw->req_uri == nullptr)) return base::kSipErrInvalidMsg;
  *out = Message(std::move(msg));
  return base::kSuccess;
}

status_t Message::make_request(const std::string& method, const std::string& request_uri, Message* out) {
  ensure_osip_ready();
  osip_message_t* raw = nullptr;
  if (osip_message_init(&raw) != 0) return base::kErrNoMemory;
  OsipMessagePtr msg(raw);
  osip_uri_t* uri = nullptr;
  if (osip_uri_init(&uri) != 0) return base::kErrNoMemory;
  // A URI that parses but has no host is refused too. The URI is freed by hand here because the
  // message does not own it yet.
  if (osip_uri_parse(uri, request_uri.c_str()) != 0 || uri->host == nullptr) {
    osip_uri_free(uri);
    return base::kSipErrInvalidUri;
  }
  // From here the message owns the URI and frees it with itself.
  osip_message_set_uri(raw, uri);
  osip_message_set_method(raw, dup(method));
  osip_message_set_version(raw, osip_strdup("SIP/2.0"));
  *out = Message(std::move(msg));
  return base::kSuccess;
}

// Copies the request's whole Via list, From, To, Call-ID and CSeq, so the response matches the
// same transaction; a To tag is added afterwards through set_to_tag.
Message Message::make_response(const Message& request, int code, const std::string& reason) {
  ensure_osip_ready();
  osip_message_t* raw = nullptr;
  osip_message_init(&raw);
  OsipMessagePtr msg(raw);
  const osip_message_t* req = request.raw();
  osip_message_set_version(raw, osip_strdup("SIP/2.0"));
  osip_message_set_status_code(raw, code);
  // An empty reason takes osip's standard phrase for the code; a code osip has no phrase for gets
  // "Unknown".
  const char* phrase = reason.empty() ? osip_message_get_reason(code) : reason.c_str();
  osip_message_set_reason_phrase(raw, osip_strdup(phrase ? phrase : "Unknown"));
  osip_list_clone(&req->vias, &raw->vias, reinterpret_cast<int (*)(void*, void**)>(&osip_via_clone));
  osip_from_clone(req->from, &raw->from);
  osip_to_clone(req->to, &raw->to);
  osip_call_id_clone(req->call_id, &raw->call_id);
  osip_cseq_clone(req->cseq, &raw->cseq);
  return Message(std::move(msg));
}

bool Message::is_request() const { return msg_ && MSG_IS_REQUEST(msg_.get()); }

std::string Message::method() const {
  if (!msg_) return {};
  // For a response, the method comes from CSeq, so a 200 to an INVITE reports "INVITE".
  if (is_request()) return msg_->sip_method ? msg_->sip_method : "";
  return cseq_method();
}

std::string Message::request_uri() const {
  if (!msg_ || msg_->req_uri == nullptr) return {};
  char* text = nullptr;
  osip_uri_to_str(msg_->req_uri, &text);
  return take_osip_string(text);
}

int Message::status_code() const { return msg_ ? msg_->status_code : 0; }
std::string Message::reason() const { return msg_ && msg_->reason_phrase ? msg_->reason_phrase : ""; }

std::string Message::call_id() const {
  if (!msg_ || msg_->call_id == nullptr) return {};
  char* text = nullptr;
  osip_call_id_to_str(msg_->call_id, &text);
  return take_osip_string(text);
}

uint32_t Message::cseq_number() const {
  if (!msg_ || msg_->cseq == nullptr || msg_->cseq->number == nullptr) return 0;
  // Parsed as decimal; a message without a CSeq number reads as 0.
  return static_cast<uint32_t>(std::strtoul(msg_->cseq->number, nullptr, 10));
}

std::string Message::cseq_method() const {
  if (!msg_ || msg_->cseq == nullptr || msg_->cseq->method == nullptr) return {};
  return msg_->cseq->method;
}

std::string Message::top_via_branch() const {
  osip_via_t* via = msg_ ? top_via(msg_.get()) : nullptr;
  return via ? generic_param(&via->via_params, "branch") : std::string();
}

std::string Message::from_tag() const {
  return msg_ && msg_->from ? generic_param(&msg_->from->gen_params, "tag") : std::string();
}

std::string Message::to_tag() const {
  return msg_ && msg_->to ? generic_param(&msg_->to->gen_params, "tag") : std::string();
}

std::string Message::from_text() const {
  if (!msg_ || msg_->from == nullptr) return {};
  char* text = nullptr;
  osip_from_to_str(msg_->from, &text);
  return take_osip_string(text);
}

std::string Message::to_text() const {
  if (!msg_ || msg_->to == nullptr) return {};
  char* text = nullptr;
  osip_to_to_str(msg_->to, &text);
  return take_osip_string(text);
}

std::string Message::from_uri() const {
  if (!msg_ || msg_->from == nullptr || msg_->from->url == nullptr) return {};
  char* text = nullptr;
  osip_uri_to_str(msg_->from->url, &text);
  return take_osip_string(text);
}

std::string Message::top_via_text() const {
  osip_via_t* via = msg_ ? top_via(msg_.get()) : nullptr;
  if (via == nullptr) return {};
  char* text = nullptr;
  osip_via_to_str(via, &text);
  return take_osip_string(text);
}

std::string Message::contact_text() const {
  osip_contact_t* contact = nullptr;
  if (!msg_ || osip_message_get_contact(msg_.get(), 0, &contact) != 0 || contact == nullptr) return {};
  char* text = nullptr;
  osip_contact_to_str(contact, &text);
  return take_osip_string(text);
}

std::string Message::contact_uri() const {
  osip_contact_t* contact = nullptr;
  if (!msg_ || osip_message_get_contact(msg_.get(), 0, &contact) != 0 || contact == nullptr || contact->url == nullptr) {
    return {};
  }
  char* text = nullptr;
  osip_uri_to_str(contact->url, &text);
  return take_osip_string(text);
}

// A missing Expires header gives -1, so a present "0" stays distinguishable from absence.
int Message::expires_header() const {
  const std::string value = header("Expires");
  if (value.empty()) return -1;
  return static_cast<int>(std::strtol(value.c_str(), nullptr, 10));
}

std::string Message::header(const char* name) const {
  osip_header_t* hdr = nullptr;
  if (!msg_ || osip_message_header_get_byname(msg_.get(), name, 0, &hdr) < 0 || hdr == nullptr) return {};
  return hdr->hvalue ? hdr->hvalue : "";
}

std::string Message::body() const {
  osip_body_t* body = nullptr;
  if (!msg_ || osip_message_get_body(msg_.get(), 0, &body) != 0 || body == nullptr || body->body == nullptr) return {};
  return std::string(body->body, body->length);
}

std::string Message::content_type() const {
  if (!msg_ || msg_->content_type == nullptr || msg_->content_type->type == nullptr) return {};
  std::string type = msg_->content_type->type;
  if (msg_->content_type->subtype) type += std::string("/") + msg_->content_type->subtype;
  return type;
}

void Message::add_header(const char* name, const std::string& value) {
  osip_message_set_header(msg_.get(), name, value.c_str());
}

void Message::set_via(const std::string& value) { osip_message_set_via(msg_.get(), value.c_str()); }
void Message::set_from(const std::string& value) { osip_message_set_from(msg_.get(), value.c_str()); }
void Message::set_to(const std::string& value) { osip_message_set_to(msg_.get(), value.c_str()); }

// A To that already has a tag keeps it, so one dialog's responses never gain a second tag.
void Message::set_to_tag(const std::string& tag) {
  if (msg_ && msg_->to && to_tag().empty()) osip_to_set_tag(msg_->to, dup(tag));
}

void Message::set_call_id(const std::string& value) { osip_message_set_call_id(msg_.get(), value.c_str()); }

void Message::set_cseq(uint32_t number, const std::string& method) {
  const std::string value = std::to_string(number) + " " + method;
  osip_message_set_cseq(msg_.get(), value.c_str());
}

void Message::set_contact(const std::string& value) { osip_message_set_contact(msg_.get(), value.c_str()); }

void Message::set_body(const std::string& content_type, const std::string& body) {
  osip_message_set_content_type(msg_.get(), content_type.c_str());
  osip_message_set_body(msg_.get(), body.data(), body.size());
}

void Message::stamp_top_via(const std::string& source_ip, uint16_t source_port) {
  osip_via_t* via = msg_ ? top_via(msg_.get()) : nullptr;
  if (via == nullptr) return;
  osip_generic_param_t* rport = nullptr;
  const bool has_rport = osip_via_param_get_byname(via, const_cast<char*>("rport"), &rport) == 0 && rport;
  if (has_rport) {
    osip_free(rport->gvalue);
    rport->gvalue = dup(std::to_string(source_port));
  }
  osip_generic_param_t* received = nullptr;
  const bool has_received = osip_via_param_get_byname(via, const_cast<char*>("received"), &received) == 0 && received;
  // A Via with no host counts as differing, so received is added.
  const bool host_differs = via->host == nullptr || source_ip != via->host;
  // An existing received value is overwritten rather than duplicated.
  if (has_received) {
    osip_free(received->gvalue);
    received->gvalue = dup(source_ip);
  } else if (has_rport || host_differs) {
    osip_via_set_received(via, dup(source_ip));
  }
}

bool Message::response_destination(std::string* host, uint16_t* port) const {
  osip_via_t* via = msg_ ? top_via(msg_.get()) : nullptr;
  if (via == nullptr || via->host == nullptr) return false;
  bool has_received = false;
  const std::string received = generic_param(&via->via_params, "received", &has_received);
  *host = has_received && !received.empty() ? received : std::string(via->host);
  const std::string rport = generic_param(&via->via_params, "rport");
  long number = 5060;
  // A bare rport with no value is empty here, so the Via port or 5060 is used.
  if (!rport.empty()) {
    number = std::strtol(rport.c_str(), nullptr, 10);
  } else if (via->port != nullptr) {
    number = std::strtol(via->port, nullptr, 10);
  }
  if (number <= 0 || number > 65535) return false;
  *port = static_cast<uint16_t>(number);
  return true;
}

status_t Message::print(std::string* out) const {
  if (!msg_) return base::kSipErrInvalidMsg;
  char* text = nullptr;
  size_t length = 0;
  // The printed text is osip-allocated, so it is copied into out and then released with osip_free.
  if (osip_message_to_str(msg_.get(), &text, &length) != 0 || text == nullptr) return base::kSipErrInvalidMsg;
  out->assign(text, length);
  osip_free(text);
  return base::kSuccess;
}

// A short log label, such as "Response msg 180/INVITE/cseq=1".
std::string Message::summary() const {
  if (!msg_) return "msg";
  const std::string cseq = "/cseq=" + std::to_string(cseq_number());
  if (is_request()) return "Request msg " + method() + cseq;
  return "Response msg " + std::to_string(status_code()) + "/" + cseq_method() + cseq;
}

bool split_sip_uri(const std::string& uri, std::string* user, std::string* host, uint16_t* port) {
  ensure_osip_ready();
  osip_uri_t* raw = nullptr;
  if (osip_uri_init(&raw) != 0) return false;
  OsipUriPtr parsed(raw);
  if (osip_uri_parse(raw, uri.c_str()) != 0 || raw->scheme == nullptr || raw->host == nullptr || raw->host[0] == '\0') {
    return false;
  }
  if (osip_strcasecmp(raw->scheme, "sip") != 0) return false;
  long number = 0;
  if (raw->port != nullptr && raw->port[0] != '\0') {
    char* end = nullptr;
    number = std::strtol(raw->port, &end, 10);
    // end points past the digits, so any trailing character after the port rejects the URI.
    if (*end != '\0' || number <= 0 || number > 65535) return false;
  }
  if (user) *user = raw->username ? raw->username : "";
  if (host) *host = raw->host;
  if (port) *port = static_cast<uint16_t>(number);
  return true;
}

status_t resolve_sip_uri(const std::string& uri, SocketAddress* out) {
  std::string host;
  uint16_t port = 0;
  if (!split_sip_uri(uri, nullptr, &host, &port)) return base::kSipErrInvalidUri;
  // A URI without a port is resolved on the default SIP port 5060.
  return resolve(host, port == 0 ? 5060 : port, out);
}

}  // namespace tvx::sip
