#pragma once
// Listening and looking tests of the cat: the sound sampler renders every cat and robot sound cue
// through a fresh synthesizer into one AAC file and prints each cue's loudness.

#include <string>

namespace korvel::CatTest {

// Thirteen labelled cues, each followed by 0.5 s of tail, into `to` (AAC in an MPEG-4 audio file,
// 48 000 Hz, both channels the same); one line per cue on standard output. Throws FilmError when
// the file cannot be written.
void soundSampler(const std::string& to);

} // namespace korvel::CatTest
