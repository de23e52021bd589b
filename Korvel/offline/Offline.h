#pragma once
// The headless run and its scene: a whole cleaning run of the sample desktop drawn without any
// window, at the size of the first screen and in simulation time, saved as PNG frames and as an
// MPEG-4 film with the synthesizer's sound; scripted tests of the cat pick-up, the far pull and
// the user's final choice; and the still pictures of the robot and its dock.
//
// Everything here runs on the main thread and needs the application object (a QGuiApplication,
// offscreen without a display) for the sprites' and logos' painting. Waits for work on other
// threads (the sprite build) keep the main queue turning in 0.01 s slices. Lines are printed to
// standard output, numbers in the C locale.

#include "Korvel/core/DesktopEntry.h"
#include "Korvel/core/Vec.h"
#include "Korvel/simulation/SimRecords.h"
#include "Korvel/simulation/cat/CatActor.h"
#include "Korvel/stage/SpriteFactory.h"

#include <chrono>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvel {

class Renderer;
class Sim;
class SimAudio;

namespace Offline {

// A rectangle in pixels, origin at the top-left.
struct Rect {
    float x = 0, y = 0, width = 0, height = 0;
    bool operator==(const Rect&) const = default;
};

// One headless run. A value: every holder has its own copy.
struct Options {
    std::vector<float> dumpTimes;         // simulation seconds of PNG dumps, any order
    std::string dumpDir = ".";            // folder of the dumps
    std::optional<std::string> videoPath; // MPEG-4 film to write; none: no film
    float maxSeconds = 240;               // simulation-time limit
    CleanMode mode = CleanMode::trash;    // end action of the run
    bool skip = false;                    // the simulation discards by itself when the robot is done
    std::optional<CleanMode> choose;      // scripted final choice of the user
    int count = 0;                        // least number of desktop entries (copies top the sample up)
    std::optional<Rect> crop;             // cut out of every dump (ignored while follow > 0)
    float pixelScale = 1;                 // render pixels per point
    int follow = 0;                       // width of a dump window following the robot; ≤ 0: off
    std::optional<float> farPullAt;       // simulation time of the far pull
    bool plainFloor = false;              // the gradient floor instead of the desktop picture
    std::optional<CatActor::Mood> catMood; // a cat of that mood; none: no cat
    std::optional<float> catPickAt;       // simulation time of the scripted cat pick-up
    bool catDropOnRobot = false;          // the pick-up drags the cat onto the robot
};

// ---- Scene ----

// The generator state of the top-up copies; a fresh generator on every call.
inline constexpr std::uint64_t topUpSeed = 0x1715609f7c746c69ull;

// The sample entries followed by copies of them until there are `count` (none when the sample has
// that many already): each copy takes a source drawn in 0 ..< n and a centre drawn in
// [60, w − 60] × [70, h − 170], and keeps every other field of its source. Scenes narrower than
// 120 or lower than 240 points are not topped up (their ranges would be empty).
std::vector<DesktopEntry> topUp(std::vector<DesktopEntry> sample, int count, Vec2 size);

// How long makeSim waits for the sprites before it gives up with an error: a sprite that never
// finishes must not hang a headless mode.
inline std::chrono::milliseconds spriteWaitLimit { 60000 };

// The entries' sprites, built on the pool while the main queue keeps turning, and handed to `r`.
// Throws OfflineError when they do not arrive within spriteWaitLimit.
std::vector<SpriteFactory::Sprite> buildSprites(const std::vector<DesktopEntry>& entries, Renderer& r);

// The scene of a headless run or clip: the sample desktop for `size` topped up to options.count,
// its sprites built and uploaded to `r`, a simulation with the visible area (0, 38) to
// (w, h − 64), the options' mode and skip applied, `audio` as its sound sink and, with a cat mood,
// a cat (the cat's trace turned on and its window list emptied, for the rest of the process).
// Throws OfflineError when the sprites do not arrive within spriteWaitLimit.
std::unique_ptr<Sim> makeSim(const Options& options, Vec2 size, Renderer& r, std::shared_ptr<SimAudio> audio);

// The user's hand in a scripted pick-up of the cat, called once per video frame after the steps:
// from `pickAt` it tries to pick the cat up at its own position (trying again 0.5 s later after a
// miss), drags it for 2.2 s (onto the robot, or drifting left and down) and drops it.
void pickTest(std::optional<float>& pickAt, Sim& sim, bool onRobot);

// ---- Run ----

// Plays the run the options describe and writes its dumps and film. Throws OfflineError (the
// renderer, a dump that cannot be written, the sprite wait) and FilmError (the film cannot be
// created, or its writer failed: then after the film line).
void run(const Options& options);

// The file name of the dump of time t: "f_" + t as "%06.2f" + ".png".
std::string dumpName(float t);

// The dump window (in pixels) of a frame of W × H pixels for a robot at `pos` heading `heading`
// (points): the options' follow window, else their crop, else none.
std::optional<Rect> dumpWindow(const Options& options, Vec2 pos, float heading, int W, int H);

// ---- Art ----

// The robot seen at 64 headings as one 2400 × 2400 JPEG sheet, and the dock with an empty and a
// full bag as transparent PNGs, written into `folder`; prints where the dock sits in its scene.
void exportArt(const std::string& folder);

} // namespace Offline

// A headless mode's failure, with a message for standard error.
class OfflineError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

} // namespace korvel
