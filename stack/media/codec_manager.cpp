/*
 * Keeps a process-wide list of added codec descriptions and, for each endpoint, a codec table with
 * priorities. codec_table_add fills the shared list under its mutex. Each CodecManager copies that
 * list once at construction, after the built-in PCMU, PCMA and G729 rows, so later additions do
 * not reach existing managers. Priority 0 disables a row, and both codecs and find skip it.
 */
#include "stack/media/codec_manager.h"

#include <algorithm>
#include <cctype>
#include <mutex>

#include "stack/media/codec_g711.h"
#include "stack/media/codec_g729.h"

namespace tvx::media {
namespace {

// The process-wide codec table's additions (registered by modules outside the stack).
struct ExtraCodecTable {
  std::mutex mutex;
  std::vector<CodecDesc> entries;
};

ExtraCodecTable& extra_table() {
  // A function-local static is built on first use, so callers in other static initialisers still
  // find a constructed table.
  static ExtraCodecTable table;
  return table;
}

bool starts_with_ignoring_case(std::string_view text, std::string_view prefix) {
  if (prefix.size() > text.size()) return false;
  for (size_t i = 0; i < prefix.size(); ++i) {
    // Converted to unsigned char first, because tolower on a negative char is undefined.
    if (std::tolower(static_cast<unsigned char>(text[i])) != std::tolower(static_cast<unsigned char>(prefix[i]))) {
      return false;
    }
  }
  return true;
}

bool equal_ignoring_case(std::string_view a, std::string_view b) {
  // Equal lengths plus a case-blind prefix match give case-blind equality.
  return a.size() == b.size() && starts_with_ignoring_case(a, b);
}

}  // namespace

void codec_table_add(CodecDesc desc) {
  ExtraCodecTable& table = extra_table();
  std::lock_guard lock(table.mutex);
  // One entry per id: adding again replaces the earlier entry.
  auto same = std::find_if(table.entries.begin(), table.entries.end(),
                           [&](const CodecDesc& d) { return d.id() == desc.id(); });
  if (same != table.entries.end()) {
    *same = std::move(desc);
  } else {
    table.entries.push_back(std::move(desc));
  }
}

std::vector<CodecDesc> codec_table_extra() {
  ExtraCodecTable& table = extra_table();
  std::lock_guard lock(table.mutex);
  return table.entries;
}

CodecManager::CodecManager() {
  entries_.push_back({pcmu_codec_desc()});
  entries_.push_back({pcma_codec_desc()});
  entries_.push_back({g729_codec_desc()});
  for (CodecDesc& desc : codec_table_extra()) entries_.push_back({std::move(desc)});
}

std::vector<CodecInfo> CodecManager::codecs() const {
  std::vector<const Entry*> enabled;
  for (const Entry& e : entries_) {
    if (e.priority > 0) enabled.push_back(&e);
  }
  // The stable sort keeps table order among equal priorities, so at the default 128 PCMU stays
  // ahead of PCMA.
  std::stable_sort(enabled.begin(), enabled.end(),
                   [](const Entry* a, const Entry* b) { return a->priority > b->priority; });
  std::vector<CodecInfo> out;
  out.reserve(enabled.size());
  for (const Entry* e : enabled) {
    out.push_back(CodecInfo{e->desc.id(), e->desc.encoding, e->desc.pt, e->desc.clock_rate, e->desc.channels,
                            e->desc.fmtp, e->priority});
  }
  return out;
}

status_t CodecManager::set_priority(std::string_view id_prefix, uint8_t priority) {
  bool found = false;
  for (Entry& e : entries_) {
    // Prefix match on the full id: "PCM" hits PCMU/8000/1 and PCMA/8000/1, an empty prefix hits
    // every row, and priority 0 disables whatever it hits.
    if (starts_with_ignoring_case(e.desc.id(), id_prefix)) {
      e.priority = priority;
      found = true;
    }
  }
  return found ? base::kSuccess : base::kErrNotFound;
}

const CodecDesc* CodecManager::find(std::string_view encoding, unsigned clock_rate) const {
  const Entry* best = nullptr;
  for (const Entry& e : entries_) {
    if (e.priority == 0 || e.desc.clock_rate != clock_rate || !equal_ignoring_case(e.desc.encoding, encoding)) {
      continue;
    }
    // The strict comparison keeps the earliest row among equal priorities.
    if (!best || e.priority > best->priority) best = &e;
  }
  return best ? &best->desc : nullptr;
}

}  // namespace tvx::media
