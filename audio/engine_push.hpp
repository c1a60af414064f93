#pragma once
// Makes the running engine hear the current sound at its next device buffer.
#include "audio/sound_links.hpp"

namespace tamberline::audio {

// Without a running output nothing happens (the next output starts from the parameters then
// current). Otherwise loads the wavetables the sound names, builds its configuration at the
// output's rate and posts it, then posts the final gain as the parameters hold it at that
// moment, under their lock. Reports nothing: load errors leave the oscillator on a saw.
void push_state_to_engine(const SoundLinks& links);

}  // namespace tamberline::audio
