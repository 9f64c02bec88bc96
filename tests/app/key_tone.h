#pragma once
// A key tone played into the bridge's slot 0, the sound device, for tests that watch what
// the device gets.
#include <gtest/gtest.h>

#include <memory>

#include "stack/base/pool.h"
#include "stack/media/tone_generator.h"
#include "stack/ua/ua.h"

namespace tvx::app::testing {

// Adds a tone generator made in `pool` (which must outlive it) to the bridge as *slot,
// connects it to slot 0 and plays a '5' for a minute. The caller removes the slot.
inline void play_key_tone_to_sound_device(base::Pool& pool, int* slot) {
  auto* tone = pool.make<media::ToneGenerator>();
  ASSERT_EQ(ua::conf_add_port(std::shared_ptr<media::Port>(std::shared_ptr<media::Port>{}, tone), slot),
            base::kSuccess);
  ASSERT_EQ(ua::conf_connect(*slot, 0), base::kSuccess);
  const media::ToneDigit digit{'5', 60000, 0, 2000};
  ASSERT_EQ(tone->play_digits({&digit, 1}), base::kSuccess);
}

}  // namespace tvx::app::testing
