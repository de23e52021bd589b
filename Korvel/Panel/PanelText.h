#pragma once
// Every text the control panel shows and every choice of what it shows, as plain functions of plain
// values. The widgets (PanelView and its parts) only read the model, call these and show the
// answers, so the wording, the plurals and the visibility rules are tested as tables without a
// window.
//
// Numbers inside texts are plain decimal integers written by {fmt}; sizes go through the one byte
// formatter, Catalogo::tamañoLegible (decimal units, Spanish decimal comma), shared with the
// catalogue page.

#include "Korvel/core/DesktopEntry.h"
#include "Korvel/simulation/SimRecords.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace korvel::PanelText {

// ---- Header ----

inline constexpr std::string_view title = "Plumeta";
inline constexpr std::string_view tagline = "El robot que ordena tu escritorio";
// While running the robot's status line, as it is (also when empty); otherwise the tagline.
std::string subtitle(bool running, std::string_view status);

// ---- Settings ----

// The segments of the mode picker, in the order shown.
inline constexpr std::array<CleanMode, 3> modeOrder { CleanMode::delete_, CleanMode::tidy, CleanMode::trash };
std::string_view modeLabel(CleanMode mode);
std::string_view sourceLabel(bool real);
// The description of the end action, with the final-click suffix where it applies.
std::string modeBlurb(CleanMode mode, bool skipFinalClick);
// The safety footnote below the start button.
std::string_view footnote(bool realSource, CleanMode mode);
// What the settings show besides the always-present controls.
inline bool showsArchiveRow(CleanMode mode) { return mode == CleanMode::delete_; }
inline bool showsSkipSwitch(CleanMode mode) { return mode != CleanMode::tidy; }

// ---- Catalogue search ----

inline constexpr int searchLimit = 8;
// The empty-result line is shown for a field of 2 or more characters, as typed, that found nothing.
bool showsNoMatches(std::string_view typed, std::size_t rows);
// The sign of a catalogue row by its stored destination text; anything unknown reads as archived.
std::string_view catalogueSign(std::string_view destino);

// ---- Destinations in the review list ----

std::string_view sign(Destino destino);
std::string_view label(Destino destino);
// The word of the share line: the label in lower case.
std::string_view word(Destino destino);
// Sign, a blank and the label: the pop-up's entry.
std::string choiceText(Destino destino);

// ---- Cards ----

// "3 de 10".
std::string prepareCounts(int prepared, int total);
// The bar's fraction: a total below 1 counts as 1; clamped to 0…1.
double prepareFraction(int prepared, int total);

// ---- Running view ----

// Minutes and seconds of the whole seconds of a run: 75.9 → "1:15", 3600 → "60:00".
std::string timeString(float runTime);
// Whole percent of a level, fraction dropped: 0.999 → "99%".
std::string percent(float level);
// The bin's text: the fill capped at 1.
std::string binPercent(float bin);
// The filled part of a bar: 0 for 0 or less (or no number), else the value capped at 1.
float meterFraction(float value);
// Above 0.85 (not at it) the bin's bar turns orange.
bool binWarns(float bin);
std::string collectedCaption(int total);

// ---- Run controls ----

// Which single alternative the run controls show.
enum class Controls { countdown, progress, decision, tidying, summary, nothing, pauseStop };

// The values of the model the controls and the decision depend on.
struct RunState {
    std::optional<int> deleteCountdown;
    bool applying = false;
    bool realRun = false;
    Phase phase = Phase::dropping;
    std::optional<CleanMode> outcome;
    CleanMode mode = CleanMode::delete_;
    bool skipFinalClick = false;
};

// The robot is done and waits for the user's final click.
bool awaitingChoice(const RunState& run);
Controls controls(const RunState& run);

// "Clasificando 10 elementos en 5…"; n = total minus the items marked to stay.
std::string countdownLine(int items, int seconds);
inline constexpr std::string_view countdownHint = "Aún puedes pararlo.";
inline constexpr std::string_view countdownButton = "Parar y devolverlo todo";
std::string_view progressText(std::optional<CleanMode> outcome);
inline constexpr std::string_view tidyingLine = "Ordenando tus iconos en columnas…";
std::string summaryTitle(std::optional<CleanMode> outcome, int total);
inline constexpr std::string_view summaryBody =
    "Era el desorden de muestra: no ha cambiado nada de verdad. Devuélvelo todo a su sitio para terminar.";
inline constexpr std::string_view putBackButton = "Devolverlo todo a su sitio";
std::string_view pauseLabel(bool paused);
std::string_view hint(bool realRun);

// ---- Decision ----

// Non-disk rows per destination, in the order basura, guardar, archivar, dejar.
using Shares = std::array<int, 4>;

// "¿Clasificar 7 elementos y expulsar 1 imagen de disco?"; `items` are the items to move that are
// not disk images, `disks` the images to eject.
std::string question(CleanMode mode, int items, int disks);
// "1,2 MB en archivos, más 2 carpetas"; empty when both are 0.
std::string sizeLine(std::int64_t fileBytes, int folderCount);
// "🗑️ 3 papelera · 📁 2 guardar · ✋ 1 dejar"; empty when nothing was counted.
std::string reparto(const Shares& shares);

struct BodyFacts {
    bool realRun = false;
    CleanMode mode = CleanMode::delete_;
    std::string reparto;
    std::string sizeLine;
    int selectedDisks = 0;
    int leftAlone = 0;
};
std::string decisionBody(const BodyFacts& facts);
inline constexpr std::string_view iCloudWarning =
    "Tu escritorio se sincroniza con iCloud: también saldrán de tus otros dispositivos.";
inline bool showsICloudWarning(bool realRun, bool usesICloud) { return realRun && usesICloud; }
inline constexpr std::string_view reviewToggle = "Revisar la lista";
// The review list's fixed height in points, whatever the number of rows.
inline int reviewHeight(CleanMode mode) { return mode == CleanMode::delete_ ? 230 : 170; }
std::string_view applyLabel(CleanMode mode);
// The apply button is disabled while every item is marked to stay.
inline bool applyEnabled(int total, int excludedCount) { return total - excludedCount != 0; }
// In delete mode a non-disk row picks its destination; every other row is a checkbox.
inline bool rowPicksDestination(CleanMode mode, bool disco) { return mode == CleanMode::delete_ && !disco; }

// ---- Support card ----

// The addresses and the author's first name: Korvel/app/Addresses.h.

// ---- Qt texts ----

// A text for a button or check box: "&" doubled so that it is shown, not taken as a mnemonic.
std::string mnemonicSafe(std::string_view text);

} // namespace korvel::PanelText
