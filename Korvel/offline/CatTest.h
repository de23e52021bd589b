#pragma once
// Listening and looking tests of the cat: the sound sampler renders every cat and robot sound cue
// through a fresh synthesizer into one AAC file and prints each cue's loudness; the stills and the
// posed clips draw hand-posed cats with the real cat renderer over the robot on the wooden floor,
// without running the simulation. Main thread; the pictures need the application object.

#include "Korvel/core/Vec.h"

#include <string>

namespace korvel::CatTest {

// The scene in points.
inline constexpr Vec2 view { 1600, 900 };

// Six posed cats around the robot, one 3840 × 2160 frame, into `folder` + "/cat-style-test.png".
// Throws OfflineError (renderer, picture write).
void stills(const std::string& folder);

// A silent 1920 × 1080 film of `frames` frames (600: ten seconds) of four cats and the robot on a
// figure-eight; with closeUp the frame is a 1920 × 1080 window of a 3840 × 2160 picture following
// the walking cat. Prints "clip", the writer's status and "ok" or its error; throws FilmError when
// the writer cannot be made or fails.
void clip(const std::string& to, bool closeUp, int frames = 600);

// Thirteen labelled cues, each followed by 0.5 s of tail, into `to` (AAC in an MPEG-4 audio file,
// 48 000 Hz, both channels the same); one line per cue on standard output. Throws FilmError when
// the file cannot be written.
void soundSampler(const std::string& to);

} // namespace korvel::CatTest
