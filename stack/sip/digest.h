#pragma once
// HTTP digest authentication (RFC 2617, MD5) for requests challenged with 401 or 407.
#include <string>
#include <vector>

#include "stack/base/status.h"
#include "stack/sip/message.h"

namespace tvx::sip {

struct DigestCredential {
  std::string realm;  // "*" answers any realm
  std::string username;
  std::string password;
};

struct DigestChallenge {
  std::string realm;
  std::string nonce;
  std::string opaque;
  std::string algorithm;
  bool qop_auth = false;
  bool stale = false;
  bool proxy = false;  // from Proxy-Authenticate (407)
};

// Lower-case hex MD5 of text.
std::string md5_hex(const std::string& text);

// The first digest challenge of a 401/407 response; false when it carries none.
bool parse_challenge(const Message& response, DigestChallenge* out);

// The response value: MD5(HA1:nonce:HA2), or with qop=auth MD5(HA1:nonce:nc:cnonce:auth:HA2).
std::string digest_response(const DigestChallenge& challenge, const DigestCredential& cred, const std::string& method,
                            const std::string& uri, const std::string& nc, const std::string& cnonce);

// Adds Authorization (or Proxy-Authorization) for the challenge to request. Returns
// kSipErrNoCredential when no credential matches the realm.
base::status_t add_authorization(Message* request, const DigestChallenge& challenge,
                                 const std::vector<DigestCredential>& credentials, const std::string& cnonce);

}  // namespace tvx::sip
