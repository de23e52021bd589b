#pragma once
// The desktop reader: turns the desktop into the list of DesktopEntry records that a run works on.
//
// Three ways in:
// - read(): asks the desktop shell once for the names, displayed names and icon positions of every
//   desktop item, keeps the items that lie on the run's screen and builds each entry from the file
//   system (size, kind, dates, cloud flag, the protections that come before classification, the
//   classification), then links disk images and marks exact copies;
// - sandbox(): reads an ordinary folder as if it were the desktop, on a fixed grid (the test-root
//   mode and the classification listing);
// - sample(): the built-in messy desktop of 42 invented items, the same for the same size.
//
// Everything runs synchronously on the caller's thread and keeps no state between calls. Only read()
// fails, with DesktopError; per-item trouble falls back to defaults.

#include "Korvel/core/DesktopEntry.h"
#include "Korvel/core/FileOpsTypes.h"
#include "Korvel/core/Vec.h"
#include "Korvel/platform/DesktopShell.h"
#include "Korvel/platform/Screens.h"

#include <cstdint>
#include <filesystem>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace korvel::DesktopReader {

// The desktop of a run's screen, in the shell's order. Throws DesktopError.
std::vector<DesktopEntry> read(const Screen& screen);

// read() on an answer already given: the shape checks, the screen conversion and the entries.
// `screens` is the screen list (the primary first) as read() takes it from the platform.
std::vector<DesktopEntry> read(const ShellAnswer& answer, const Screen& screen,
                               const std::filesystem::path& desktop,
                               const std::vector<FileOps::DiskImage>& mounted);

// One entry for one item: its facts, its protection or its classification. Never fails.
DesktopEntry entry(const std::filesystem::path& url, const std::string& name, Vec2 center);

// An ordinary folder read as the desktop, on an eight-column grid starting at 30 % of the width,
// plus a test volume entry for each disk image mounted from inside it. Never fails.
std::vector<DesktopEntry> sandbox(const std::filesystem::path& folder, Vec2 size);
std::vector<DesktopEntry> sandbox(const std::filesystem::path& folder, Vec2 size,
                                  const std::vector<FileOps::DiskImage>& mounted);

// The 42 sample items laid out for a screen of width × height points, in table order
// (scenes::sampleDesktop), with their pictures. Touches no file and never fails; the same size always
// gives the same entries, pictures included. The pictures are painted with Qt, so sample() is in
// korvel_desktop_qt (SampleDesktopQt.cpp); programs that link no toolkit use scenes::sampleDesktop.
std::vector<DesktopEntry> sample(double width, double height);

// Links volume icons and mounted image files to the mounted disk images, in place.
void markDiskImages(std::vector<DesktopEntry>& entries, const std::vector<FileOps::DiskImage>& images);

} // namespace korvel::DesktopReader
