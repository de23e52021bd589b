#pragma once
// The thank-you film's tools that the other offline films share: joining a silent video with the
// synthesizer's sound.

#include "Korvel/offline/KorvelError.h"

#include <filesystem>
#include <vector>

namespace korvel::ThanksVideo {

// Writes the sound (48 000 Hz, equal-length channels) as AAC into `to` + ".audio.m4a", then copies
// the silent `video`'s video track and that sound track, neither re-encoded, into the MPEG-4 file
// `to`, the sound cut at the video's duration when longer (to within one AAC frame of 1024
// samples). A file already at `to` or at the sound path is replaced. On success the silent video
// and the sound file are removed; on any failure they stay on disk for a look, and the failure is
// thrown: FilmError for a file that cannot be written or read, KorvelError code 4 for a copy that
// did not complete.
void attachSound(const std::vector<float>& left, const std::vector<float>& right,
                 const std::filesystem::path& video, const std::filesystem::path& to);

} // namespace korvel::ThanksVideo
