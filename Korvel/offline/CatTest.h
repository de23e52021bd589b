#pragma once
// Listening and looking tests of the cat: the sound sampler renders every cat and robot sound cue
// through a fresh synthesizer into one AAC file and prints each cue's loudness; the stills and the
// posed clips draw hand-posed cats with the real cat renderer over the robot on the wooden floor,
// without running the simulation. Main thread; the pictures need the application object.

#include "Korvel/core/Vec.h"
#include "Korvel/simulation/cat/CatActor.h"

#include <optional>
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

// The first `seconds` of a run of the sample desktop (1600 × 900 points, the gradient floor, tidy
// mode) with a cat of that mood, optionally picked up at `pickAt` (and dragged onto the robot), as
// a 1920 × 1080 film with its sound at `to`. Prints "<file> <ms> ms per frame, status <n>".
// Throws OfflineError or FilmError (the writer failed: after the line).
void moodClip(CatActor::Mood mood, float seconds, const std::string& to, std::optional<float> pickAt, bool onRobot);

// A close-up of a swatter cat fighting the robot: recording starts at the first crouch within
// 512 points of the robot and ends 300 frames after the cat has fled, or at `limitSeconds` of
// simulation time. Prints "fight clip <frames> frames, status <n>"; a clip of no frames writes no
// film.
void fightClip(const std::string& to, float limitSeconds = 70);

} // namespace korvel::CatTest
