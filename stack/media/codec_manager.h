#pragma once
// The codec manager: the codec table of one media endpoint with a priority per codec.
//
// The table holds the stack's own codecs (PCMU, PCMA, G729) followed by the entries that
// outside modules added to the process-wide codec table before the endpoint was created.
#include <string_view>
#include <vector>

#include "stack/media/codec.h"
#include "stack/media/endpoint.h"

namespace tvx::media {

constexpr uint8_t kDefaultCodecPriority = 128;

// Adds an entry to the process-wide codec table; every endpoint created afterwards has it.
// Call before creating the stack (not thread-safe against endpoint creation).
void codec_table_add(CodecDesc desc);
// The entries added so far.
std::vector<CodecDesc> codec_table_extra();

class CodecManager {
 public:
  CodecManager();

  // Enabled codecs (priority > 0), highest priority first, table order among equals.
  std::vector<CodecInfo> codecs() const;
  // Every codec whose id starts with id_prefix (ignoring case) takes the priority;
  // kErrNotFound when none matches.
  status_t set_priority(std::string_view id_prefix, uint8_t priority);

  // The description of an enabled codec by encoding name (ignoring case) and clock rate;
  // nullptr when there is none.
  const CodecDesc* find(std::string_view encoding, unsigned clock_rate) const;

 private:
  struct Entry {
    CodecDesc desc;
    uint8_t priority = kDefaultCodecPriority;
  };
  std::vector<Entry> entries_;
};

}  // namespace tvx::media
