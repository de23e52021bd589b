#pragma once
// The command-line rows of the offline production tools: the headless run (--dump / --video with
// the render options), the cat stills and clips (--cat-test), the cat sound sampler (--cat-sounds), the mood, drop and fight clips, the thank-you film (--thanks-video) and the art export (--export-art).

#include "Korvel/app/CommandLine.h"
#include "Korvel/offline/Offline.h"

#include <optional>

namespace korvel::OfflineModes {

// The headless run's options from the render flags, each read by its own rule, starting from the
// defaults.
Offline::Options renderOptions(const CommandLine& args);

// Row 1: selected by the switch --dump or --video.
std::optional<int> renderMode(const CommandLine& args);
// Row 2: selected when --cat-test has a value (the folder): the stills, then the two posed clips.
std::optional<int> catTestMode(const CommandLine& args);
// Row 3: selected when --cat-sounds has a value (the output file).
std::optional<int> catSoundsMode(const CommandLine& args);
// Rows 4 to 6: selected when --cat-fight, --cat-drops or --cat-moods has a value (the folder):
// their clips, one after another.
std::optional<int> catFightMode(const CommandLine& args);
std::optional<int> catDropsMode(const CommandLine& args);
std::optional<int> catMoodsMode(const CommandLine& args);
// Row 7: selected when --thanks-video has a value (the film), with --frames' value as the folder
// of its stills.
std::optional<int> thanksVideoMode(const CommandLine& args);
// Row 8: selected when --export-art has a value (the folder).
std::optional<int> exportArtMode(const CommandLine& args);

} // namespace korvel::OfflineModes
