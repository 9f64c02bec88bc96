#pragma once
// The ring file "tvx.dat": the ring tone, written into the program directory at every
// start so that the WAV player can loop it.
#include <span>
#include <string>

namespace tvx::app {

inline constexpr char kRingFileName[] = "tvx.dat";

std::string ring_file_path(const std::string& app_dir);

// Writes the tone's bytes over whatever file is there. False when the file cannot be
// opened or written (start-up goes on without a word).
bool write_ring_file(const std::string& app_dir, std::span<const char> wave);

}  // namespace tvx::app
