/*
 * Builds digest Authorization headers for challenged requests. parse_challenge reads the first
 * WWW-Authenticate header, or Proxy-Authenticate for a 407, into a DigestChallenge.
 * add_authorization picks a credential by realm and formats the header around digest_response,
 * which hashes through md5_hex using OpenSSL's EVP interface. The cnonce comes from the caller.
 */
#include "stack/sip/digest.h"

#include <openssl/evp.h>

#include <memory>

namespace tvx::sip {
namespace {

struct MdCtxDeleter {
  void operator()(EVP_MD_CTX* ctx) const { EVP_MD_CTX_free(ctx); }
};

}  // namespace

std::string md5_hex(const std::string& text) {
  std::unique_ptr<EVP_MD_CTX, MdCtxDeleter> ctx(EVP_MD_CTX_new());
  unsigned char digest[EVP_MAX_MD_SIZE];
  unsigned int length = 0;
  if (!ctx || EVP_DigestInit_ex(ctx.get(), EVP_md5(), nullptr) != 1 ||
      EVP_DigestUpdate(ctx.get(), text.data(), text.size()) != 1 ||
      EVP_DigestFinal_ex(ctx.get(), digest, &length) != 1) {
    // Any EVP failure gives an empty string, which then goes into the hash input or the header
    // unchanged.
    return {};
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string hex;
  hex.reserve(length * 2);
  for (unsigned int i = 0; i < length; ++i) {
    // High nibble first, so a byte 0xa7 becomes "a7"; an MD5 digest of 16 bytes gives 32
    // characters.
    hex += kHex[digest[i] >> 4];
    hex += kHex[digest[i] & 0x0f];
  }
  return hex;
}

bool parse_challenge(const Message& response, DigestChallenge* out) {
  osip_message_t* msg = response.raw();
  if (msg == nullptr) return false;
  osip_www_authenticate_t* auth = nullptr;
  bool proxy = false;
  // Only 407 reads Proxy-Authenticate; every other code reads WWW-Authenticate, and only the first
  // header of the kind (index 0) is used.
  if (response.status_code() == 407) {
    proxy = true;
    osip_message_get_proxy_authenticate(msg, 0, &auth);
  } else {
    osip_message_get_www_authenticate(msg, 0, &auth);
  }
  if (auth == nullptr || auth->auth_type == nullptr || osip_strcasecmp(auth->auth_type, "Digest") != 0) return false;
  DigestChallenge challenge;
  challenge.realm = unquote(auth->realm);
  challenge.nonce = unquote(auth->nonce);
  challenge.opaque = unquote(auth->opaque);
  challenge.algorithm = unquote(auth->algorithm);
  challenge.stale = osip_strcasecmp(unquote(auth->stale).c_str(), "true") == 0;
  challenge.proxy = proxy;
  // qop is a list such as "auth,auth-int"; only auth is offered back.
  const std::string qop = unquote(auth->qop_options);
  size_t pos = 0;
  // The loop runs once more after the last comma, so an empty qop yields one empty token;
  // "auth-int, auth" yields "auth-int" and "auth" and sets qop_auth.
  while (pos <= qop.size()) {
    size_t comma = qop.find(',', pos);
    if (comma == std::string::npos) comma = qop.size();
    std::string token = qop.substr(pos, comma - pos);
    while (!token.empty() && token.front() == ' ') token.erase(token.begin());
    while (!token.empty() && token.back() == ' ') token.pop_back();
    if (token == "auth") challenge.qop_auth = true;
    pos = comma + 1;
  }
  // A challenge that names no algorithm is taken as MD5; any other algorithm is refused.
  if (!challenge.algorithm.empty() && osip_strcasecmp(challenge.algorithm.c_str(), "MD5") != 0) return false;
  *out = challenge;
  return true;
}

std::string digest_response(const DigestChallenge& challenge, const DigestCredential& cred, const std::string& method,
                            const std::string& uri, const std::string& nc, const std::string& cnonce) {
  // HA1 = MD5(username:realm:password), where the realm is the challenge's, not the credential's,
  // so a "*" credential hashes correctly.
  const std::string ha1 = md5_hex(cred.username + ":" + challenge.realm + ":" + cred.password);
  const std::string ha2 = md5_hex(method + ":" + uri);
  if (challenge.qop_auth) return md5_hex(ha1 + ":" + challenge.nonce + ":" + nc + ":" + cnonce + ":auth:" + ha2);
  return md5_hex(ha1 + ":" + challenge.nonce + ":" + ha2);
}

base::status_t add_authorization(Message* request, const DigestChallenge& challenge,
                                 const std::vector<DigestCredential>& credentials, const std::string& cnonce) {
  const DigestCredential* chosen = nullptr;
  for (const DigestCredential& cred : credentials) {
    // The first match in list order wins, so a "*" entry placed before a realm-specific one hides
    // it.
    if (cred.realm == "*" || cred.realm == challenge.realm) {
      chosen = &cred;
      break;
    }
  }
  if (chosen == nullptr) return base::kSipErrNoCredential;
  const std::string uri = request->request_uri();
  // The nonce count is fixed at one, since each header is built for one use of the nonce.
  const std::string nc = "00000001";
  const std::string response = digest_response(challenge, *chosen, request->method(), uri, nc, cnonce);
  std::string value = "Digest username=\"" + chosen->username + "\", realm=\"" + challenge.realm + "\", nonce=\"" +
                      challenge.nonce + "\", uri=\"" + uri + "\", response=\"" + response + "\", algorithm=MD5";
  if (challenge.qop_auth) value += ", cnonce=\"" + cnonce + "\", qop=auth, nc=" + nc;
  if (!challenge.opaque.empty()) value += ", opaque=\"" + challenge.opaque + "\"";
  // The header name follows the challenge: Proxy-Authorization answers a 407, Authorization a 401.
  if (challenge.proxy) {
    osip_message_set_proxy_authorization(request->raw(), value.c_str());
  } else {
    osip_message_set_authorization(request->raw(), value.c_str());
  }
  return base::kSuccess;
}

}  // namespace tvx::sip
