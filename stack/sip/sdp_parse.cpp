// Reading an SDP body with oSIP's SDP parser into our own session structure.
#include <sys/time.h>

#include <algorithm>
#include <charconv>
#include <ctime>
#include <memory>
#include <optional>
#include <string_view>

#include <osipparser2/osip_port.h>
#include <osipparser2/sdp_message.h>

#include "stack/sip/sdp_negotiator.h"

namespace tvx::sip::sdp {
namespace {

struct SdpMessageFree {
  void operator()(sdp_message_t* m) const { sdp_message_free(m); }
};
using SdpMessagePtr = std::unique_ptr<sdp_message_t, SdpMessageFree>;

std::string text_of(const char* s) { return s ? std::string(s) : std::string(); }

template <typename T>
T* list_item(const osip_list_t* list, int pos) {
  return static_cast<T*>(osip_list_get(list, pos));
}

std::vector<Attribute> read_attributes(const osip_list_t* list) {
  std::vector<Attribute> out;
  for (int i = 0; i < osip_list_size(list); ++i) {
    const auto* a = list_item<sdp_attribute_t>(list, i);
    if (a && a->a_att_field) out.push_back({a->a_att_field, text_of(a->a_att_value)});
  }
  return out;
}

template <typename T>
bool read_number(const char* text, T* out) {
  if (!text || !*text) return false;
  const char* end = text + std::char_traits<char>::length(text);
  auto [ptr, ec] = std::from_chars(text, end, *out);
  return ec == std::errc() && ptr == end;
}

bool read_media(const sdp_media_t& m, MediaLine* out) {
  if (!m.m_media || !m.m_proto || !read_number(m.m_port, &out->port)) return false;
  out->media = m.m_media;
  out->proto = m.m_proto;
  for (int i = 0; i < osip_list_size(&m.m_payloads); ++i) {
    if (const char* f = list_item<char>(&m.m_payloads, i)) out->formats.emplace_back(f);
  }
  if (out->formats.empty()) return false;
  if (osip_list_size(&m.c_connections) > 0) {
    if (const auto* c = list_item<sdp_connection_t>(&m.c_connections, 0)) out->connection_addr = text_of(c->c_addr);
  }
  out->attributes = read_attributes(&m.a_attributes);
  return true;
}

// Rewrites the body line by line with CRLF ends. oSIP's parser can read past the end of
// its buffer on a bare CR inside a line, so lines holding CR, NUL or other control
// characters are refused here; a bare LF as line end is accepted.
std::optional<std::string> normalized(const std::string& text) {
  std::string out;
  out.reserve(text.size() + 16);
  std::size_t begin = 0;
  while (begin < text.size()) {
    std::size_t end = text.find('\n', begin);
    if (end == std::string::npos) end = text.size();
    std::string_view line(text.data() + begin, end - begin);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const bool clean = std::none_of(line.begin(), line.end(), [](char c) {
      return static_cast<unsigned char>(c) < 0x20 && c != '\t';
    });
    if (!clean) return std::nullopt;
    if (!line.empty()) {
      out.append(line);
      out += "\r\n";
    }
    begin = end + 1;
  }
  return out;
}

}  // namespace

status_t parse(const std::string& text, Session* out) {
  const auto body = normalized(text);
  if (!body) return base::kMediaErrSdpInvalid;
  sdp_message_t* raw = nullptr;
  if (sdp_message_init(&raw) != 0) return base::kErrNoMemory;
  SdpMessagePtr msg(raw);
  if (sdp_message_parse(msg.get(), body->c_str()) != 0) return base::kMediaErrSdpInvalid;

  Session s;
  // A session id or version that is not a number is kept as 0: only equality matters.
  read_number(msg->o_sess_id, &s.session_id);
  read_number(msg->o_sess_version, &s.session_version);
  s.origin_user = text_of(msg->o_username);
  s.origin_addr = text_of(msg->o_addr);
  s.name = text_of(msg->s_name);
  if (msg->c_connection) s.connection_addr = text_of(msg->c_connection->c_addr);
  s.attributes = read_attributes(&msg->a_attributes);
  for (int i = 0; i < osip_list_size(&msg->m_medias); ++i) {
    const auto* m = list_item<sdp_media_t>(&msg->m_medias, i);
    MediaLine line;
    if (!m || !read_media(*m, &line)) return base::kMediaErrSdpInvalid;
    s.media.push_back(std::move(line));
  }
  *out = std::move(s);
  return base::kSuccess;
}

}  // namespace tvx::sip::sdp
