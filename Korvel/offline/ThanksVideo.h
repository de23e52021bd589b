#pragma once
// The thank-you film's material and the tools the other offline films share: the wooden floor, the
// dot font and the 49 digit slots that spell "500", the made-up desktop of 130 items, and joining a
// silent video with the synthesizer's sound.
//
// The floor, the slots and the desktop come from fixed seeds, so the same build always gives the
// same pixels and positions on every machine. They run on the calling thread; the floor paints with
// Qt (no display and no application object needed).

#include "Korvel/core/Bitmap.h"
#include "Korvel/core/DesktopEntry.h"
#include "Korvel/core/Vec.h"
#include "Korvel/offline/KorvelError.h"

#include <array>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace korvel::ThanksVideo {

// The film's scene in points; the floor picture is 3840 × 2160 pixels.
inline constexpr Vec2 view { 1600, 900 };
inline constexpr int floorWidth = 3840;
inline constexpr int floorHeight = 2160;

// The 5 × 7 dot font: seven rows of five cells, top row first, '1' lit.
using Glyph = std::array<const char*, 7>;
const std::map<char, Glyph>& font();

// The wooden floor: rows of planks with grain, seams and specks, drawn from seed 0x6A99B4B1F77DD0FD.
Bitmap floor();
// The 49 points of "500" in the font's cells of 60 points, by digit, then column, then row.
std::vector<Vec2> digitSlots();
// 130 made-up desktop items from seed 0x0459BE4C9D7A5905: 49 nameless folders first (one per digit
// slot), then fillers named from ten templates; none in front of the dock.
std::vector<DesktopEntry> entries();

// Writes the sound (48 000 Hz, equal-length channels) as AAC into `to` + ".audio.m4a", then copies
// the silent `video`'s video track and that sound track, neither re-encoded, into the MPEG-4 file
// `to`, the sound cut at the video's duration when longer (to within one AAC frame of 1024
// samples). A file already at `to` or at the sound path is replaced. On success the silent video
// and the sound file are removed; on any failure they stay on disk for a look, and the failure is
// thrown: FilmError for a file that cannot be written or read, KorvelError code 4 for a copy that
// did not complete.
// How fast the film runs through its story. The film itself uses the defaults; a short check of
// the whole story takes more simulation steps per frame and may stop after a number of frames.
struct Pace {
    int stepsTimes = 1;          // simulation steps per frame are the film's own times this
    std::int64_t frameCap = 0;   // at most this many frames; 0: no cap
};

// The icon drawn on the end card, a resource of ours ("icon-large.png").
inline constexpr const char* iconResource = "icon-large.png";

// The thank-you film: the robot clears the made-up desktop in time-lapse, 49 folders fly out of
// the dock and spell "500", confetti, and a white end card; captions over the picture and the
// synthesizer's sound, written as a 1920 × 1080 MPEG-4 film at `to`. With `frames`, a JPEG still
// of every 1.5 s of film time goes into that folder ("t000.0.jpg", "t001.5.jpg", …).
//
// Prints two plain lines to standard output (the floor's counts and, when the simulation never
// reaches the card within 75 s, "safety stop") and its progress to standard error. Main thread
// only, with the application object made. A missing icon leaves the card without it, with one
// warning on standard error. Throws OfflineError (renderer, sprites, a still that cannot be
// written), FilmError (the film cannot be created or written) and KorvelError 2 (the writer failed
// while frames were handed in) or 3 (it did not complete).
void render(const std::string& to, const std::optional<std::string>& frames, const Pace& pace = {});

void attachSound(const std::vector<float>& left, const std::vector<float>& right,
                 const std::filesystem::path& video, const std::filesystem::path& to);

} // namespace korvel::ThanksVideo
