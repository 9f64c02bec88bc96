#include "sipcrypto/crypto_loader.h"

#include <cctype>
#include <cstdint>
#include <cstdio>
#include <memory>

#include "sipcrypto/crypto_log.h"
#include "sipcrypto/crypto_table.h"

namespace tvx::sipcrypto {
namespace {

struct FileCloser {
  void operator()(FILE* file) const { std::fclose(file); }
};

// A line longer than this arrives in pieces, and each piece counts as a line of its own.
constexpr int kLineBuffer = 1024;

// True when the token that ended at offset was read whole, that is no character of it was
// left behind by the 99-character field width.
bool token_complete(const char* line, int offset) {
  const char next = line[offset];
  return next == '\0' || std::isspace(static_cast<unsigned char>(next)) != 0;
}

// "<index> c<cipher> <key>": true when all three are read and the entry is added. A cipher
// or key token of more than 99 characters makes the line unreadable.
bool accept_line(const char* line) {
  int security_index = 0;
  char cipher_text[100] = {};
  char key_text[100] = {};
  int cipher_end = -1;
  int key_end = -1;
  const int fields = std::sscanf(line, "%d c%99s%n %99s%n", &security_index, cipher_text,
                                 &cipher_end, key_text, &key_end);
  if (fields != 3) return false;
  if (!token_complete(line, cipher_end) || !token_complete(line, key_end)) return false;
  return sip_crypto_add_entry(security_index, cipher_text, key_text) == 0;
}

}  // namespace

int sip_crypto_load_file(const char* path) {
  if (path == nullptr) {
    SIP_CRYPTO_LOG("filename is null...\n");
    return -1;
  }
  const std::unique_ptr<FILE, FileCloser> file(std::fopen(path, "r"));
  if (!file) {
    SIP_CRYPTO_LOG("open file err\n");
    return -1;
  }
  char line[kLineBuffer];
  int line_number = 0;  // counts pieces, so a long line's second piece has its own number
  while (std::feof(file.get()) == 0) {
    if (std::fgets(line, sizeof line, file.get()) == nullptr) {
      if (std::ferror(file.get()) != 0) {  // no end-of-file will ever come: stop here
        SIP_CRYPTO_LOG("read file err\n");
        return -1;
      }
      continue;
    }
    ++line_number;
    if (line[0] == '#') {
      SIP_CRYPTO_LOG("%d comments lines\n", line_number);
      continue;
    }
    if (accept_line(line)) {
      SIP_CRYPTO_LOG("parse %d line, ok...\n", line_number);
    } else {
      SIP_CRYPTO_LOG("parse %d line err, disregard it\n", line_number);
    }
  }
  return 0;
}

}  // namespace tvx::sipcrypto
