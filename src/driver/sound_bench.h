#pragma once
// The sound card as an interface, through SDL2's audio capture (ALSA or PulseAudio
// behind SDL): input 0 is the left channel, input 1 the right, 16-bit samples on the
// 16-bit scale of the other benches (the card's full scale as ±10 V). A
// reading is the mean of the last 10 ms; a block is taken at the card's rate or every
// n-th sample of it. SDL's "disk" audio driver stands in for a card in the tests.

#include "driver/backend.h"

#include <memory>
#include <string>

namespace pilote {

[[nodiscard]] MadeBackend MakeSoundBench(const std::string& argument, const BackendOptions& options);

} // namespace pilote
