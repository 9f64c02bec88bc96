// Arbitrary bytes as a remote SDP offer, answered against our local SDP ("red" on) with our
// answer rules; the input is also read as an answer to our offer. Whatever is accepted must
// give an answer that reads back and only lists our own formats, each once.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "media/sdp_rules.h"
#include "stack/sip/sdp_negotiator.h"

namespace {

namespace sdp = tvx::sip::sdp;

const sdp::Session& local_sdp() {
  static const sdp::Session local = [] {
    tvx::sdp_rules::install();
    const std::vector<tvx::media::CodecInfo> codecs = {{"red/8000/1", "red", 104, 8000, 1, "", 255},
                                                       {"G729/8000/1", "G729", 18, 8000, 1, "", 254},
                                                       {"PCMA/8000/1", "PCMA", 8, 8000, 1, "", 253},
                                                       {"PCMU/8000/1", "PCMU", 0, 8000, 1, "", 252}};
    return sdp::create_local(codecs, "127.0.0.1", 4000, 1, 1);
  }();
  return local;
}

void check(bool ok) {
  if (!ok) std::abort();
}

void check_answer(const sdp::Session& offer, const sdp::Session& answer) {
  check(answer.name == "rtpmedia");
  check(answer.media.size() == offer.media.size());
  const auto& ours = local_sdp().media[0].formats;
  for (const sdp::MediaLine& line : answer.media) {
    if (line.port == 0) continue;
    check(!line.formats.empty() && line.formats.size() <= sdp::kMaxFormats);
    for (auto it = line.formats.begin(); it != line.formats.end(); ++it) {
      check(std::find(ours.begin(), ours.end(), *it) != ours.end());
      check(std::find(line.formats.begin(), it, *it) == it);
    }
  }
  sdp::Session back;
  check(sdp::parse(sdp::print(answer), &back) == 0);
  check(back.media.size() == answer.media.size());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const sdp::Session& local = local_sdp();
  const std::string text(reinterpret_cast<const char*>(data), size);
  sdp::Session offer;
  if (sdp::parse(text, &offer) != 0) return 0;

  sdp::Session answer;
  tvx::media::StreamParams stream;
  if (sdp::create_answer(offer, local, &answer, &stream) == 0) check_answer(offer, answer);

  tvx::media::StreamParams from_answer;
  sdp::process_answer(local, offer, &from_answer);
  return 0;
}
