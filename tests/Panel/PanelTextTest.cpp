/*
 * Checks the panel's wording and the small decisions behind it by calling plain functions with
 * plain values, with no model, widget or application object. Texts are compared mostly in full, so
 * a changed space, accent or emoji fails a test. Most tests walk a table of inputs and wanted
 * results, chosen around limits such as zero, one, rounding steps and unknown words. Which
 * controls a run shows is tested through RunState values, built by two small helpers and fed to a
 * parameterised suite. The tests share only constants and those helpers, so they can run in any
 * order.
 */
#include "Korvel/Panel/PanelText.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

using namespace korvel;
using namespace korvel::PanelText;

namespace {

const std::string delDecide = "Decide qué es cada cosa: \U0001F5D1\uFE0F papelera, \U0001F4C1 guardar, \U0001F4E6 archivar o "
                              "\u270B dejar. Puedes cambiarlo en la lista.";
const std::string trashText = "Lo manda todo a la papelera, de donde se puede recuperar.";
// Starts with a space, so it can be appended directly to a blurb.
const std::string suffix = " Antes te pide un último clic.";

} // namespace

TEST(PanelText, BlurbTakesTheFinalClickSuffixExceptWhenTidying)
{
    // skip stands for the switch that leaves out the last click: when it is on the suffix goes,
    // and tidying reads the same either way.
    struct Case { CleanMode mode; bool skip; std::string want; };
    const std::vector<Case> cases {
        { CleanMode::tidy, false, "Lo coloca todo en columnas por tipo, solo." },
        { CleanMode::tidy, true, "Lo coloca todo en columnas por tipo, solo." },
        { CleanMode::trash, false, trashText + suffix },
        { CleanMode::trash, true, trashText },
        { CleanMode::delete_, false, delDecide + suffix },
        { CleanMode::delete_, true, delDecide },
    };
    for (const auto& c : cases)
        EXPECT_EQ(modeBlurb(c.mode, c.skip), c.want) << static_cast<int>(c.mode) << c.skip;
}

TEST(PanelText, FootnoteIsTheSampleTextInEveryModeUntilTheSourceIsReal)
{
    // Until the source is real the mode must make no difference, so every mode is tried against
    // one text.
    for (auto mode : allCleanModes)
        EXPECT_EQ(footnote(false, mode), "El desorden de muestra es inventado: no se toca nada de verdad.");
    EXPECT_EQ(footnote(true, CleanMode::tidy), "Recoloca los iconos de tu escritorio. Los archivos no se mueven.");
    // The two longer footnotes are checked by their opening words, and the last one also by the
    // folder it names, so the rest can be reworded freely.
    EXPECT_TRUE(footnote(true, CleanMode::trash).starts_with("Manda tus archivos a la papelera"));
    EXPECT_TRUE(footnote(true, CleanMode::delete_).starts_with("Basura, copias repetidas"));
    EXPECT_NE(footnote(true, CleanMode::delete_).find("Documentos › Plumeta"), std::string_view::npos);
}

TEST(PanelText, SettingsRowsByMode)
{
    EXPECT_FALSE(showsArchiveRow(CleanMode::tidy));
    EXPECT_FALSE(showsArchiveRow(CleanMode::trash));
    EXPECT_TRUE(showsArchiveRow(CleanMode::delete_));
    // Tidying has no final click to skip, which is why it has no switch here and no suffix in its
    // blurb.
    EXPECT_FALSE(showsSkipSwitch(CleanMode::tidy));
    EXPECT_TRUE(showsSkipSwitch(CleanMode::trash));
    EXPECT_TRUE(showsSkipSwitch(CleanMode::delete_));
    std::vector<std::string> segments;
    for (auto m : modeOrder)
        segments.emplace_back(modeLabel(m));
    // The picker's order is part of the contract: the widget tests click on thirds of its width
    // and count on delete_, tidy, trash from left to right.
    EXPECT_EQ(segments, (std::vector<std::string> { "Clasificar", "Ordenar", "Papelera" }));
}

// An empty status during a run stays empty; it must not fall back to the tagline that is shown
// outside a run.
TEST(PanelText, SubtitleShowsTheStatusOnlyWhileRunningEvenWhenEmpty)
{
    EXPECT_EQ(subtitle(true, "Mapeando el escritorio"), "Mapeando el escritorio");
    EXPECT_EQ(subtitle(true, ""), "");
    EXPECT_EQ(subtitle(false, "Mapeando el escritorio"), "El robot que ordena tu escritorio");
}

TEST(PanelText, NoMatchesLineCountsTheFieldAsTyped)
{
    // The line needs two things at once: at least two characters in the field, counted before
    // trimming and not as bytes, and no rows found.
    struct Case { std::string typed; std::size_t rows; bool want; };
    const std::vector<Case> cases {
        { "", 0, false },
        { "a", 0, false },
        { "  ", 0, true },       // trimmed to nothing by the search, but two characters typed
        { " a", 0, true },
        { "ñú", 0, true },       // two characters, four bytes
        { "é", 0, false },       // one character, two bytes
        { "factura", 3, false },
    };
    for (const auto& c : cases)
        EXPECT_EQ(showsNoMatches(c.typed, c.rows), c.want) << '"' << c.typed << '"';
}

// The match is exact and case-sensitive, so "Basura" and the empty word are both unknown and get
// the same box as "archivar".
TEST(PanelText, CatalogueSignsFallBackToTheArchiveBox)
{
    EXPECT_EQ(catalogueSign("basura"), "\U0001F5D1\uFE0F");
    EXPECT_EQ(catalogueSign("guardar"), "\U0001F4C1");
    EXPECT_EQ(catalogueSign("dejar"), "\u270B");
    EXPECT_EQ(catalogueSign("archivar"), "\U0001F4E6");
    EXPECT_EQ(catalogueSign("Basura"), "\U0001F4E6");
    EXPECT_EQ(catalogueSign(""), "\U0001F4E6");
}

TEST(PanelText, PreparationCountsAndAnEmptyRunsBar)
{
    EXPECT_EQ(prepareCounts(0, 0), "0 de 0");
    EXPECT_EQ(prepareCounts(3, 12), "3 de 12");
    // A total of zero must not end in a division by zero: nothing of nothing is an empty bar, and
    // 5 of 0 is capped at a full one. A NaN would fail the comparison too.
    EXPECT_DOUBLE_EQ(prepareFraction(0, 0), 0.0);
    EXPECT_DOUBLE_EQ(prepareFraction(3, 12), 0.25);
    EXPECT_DOUBLE_EQ(prepareFraction(5, 0), 1.0);
}

TEST(PanelText, TimeStringKeepsWholeSecondsAndNeverWrapsHours)
{
    // Seconds are cut, not rounded, and minutes run on past 59: 3725.5 is cut to 3725, which is 62
    // minutes and 5 seconds, so "62:05". Negative times read as zero.
    struct Case { float t; const char* want; };
    for (auto c : { Case { 0, "0:00" }, Case { 59.99f, "0:59" }, Case { 75.9f, "1:15" }, Case { 600, "10:00" },
                    Case { 3600, "60:00" }, Case { 3725.5f, "62:05" }, Case { -3, "0:00" } })
        EXPECT_EQ(timeString(c.t), c.want) << c.t;
}

TEST(PanelText, MetersTextsFractionsAndTheBinWarning)
{
    // Cut rather than rounded, so "100%" appears only when the meter is really full.
    EXPECT_EQ(percent(0.999f), "99%");
    EXPECT_EQ(percent(1.0f), "100%");
    EXPECT_EQ(percent(0.0f), "0%");
    // The bin can go over its capacity; text and bar both stop at full, while the warning below
    // still looks at the raw value.
    EXPECT_EQ(binPercent(1.3f), "100%");
    EXPECT_EQ(binPercent(0.5f), "50%");
    EXPECT_FLOAT_EQ(meterFraction(-0.2f), 0.0f);
    EXPECT_FLOAT_EQ(meterFraction(0.0f), 0.0f);
    EXPECT_FLOAT_EQ(meterFraction(0.4f), 0.4f);
    EXPECT_FLOAT_EQ(meterFraction(1.3f), 1.0f);
    // The limit itself does not warn, only values above it, so both sides of 0.85 are tried.
    EXPECT_FALSE(binWarns(0.85f));
    EXPECT_TRUE(binWarns(0.851f));
    EXPECT_TRUE(binWarns(1.3f));
    // This caption has no singular form; the plural after 1 is the expected text.
    EXPECT_EQ(collectedCaption(1), "de 1 elementos");
}

// A run state and the one group of controls it must show. The text in what is printed on failure,
// as these cases have no names of their own.
struct ControlsCase {
    const char* what;
    RunState run;
    Controls want;
};

class ControlsTable : public testing::TestWithParam<ControlsCase> {};

// Several alternatives can hold for the same run, and controls() returns the first in its order,
// so the rows mix conditions to pin that order.
TEST_P(ControlsTable, FirstHoldingAlternativeWins)
{
    EXPECT_EQ(controls(GetParam().run), GetParam().want) << GetParam().what;
}

namespace {
// Sets only these three members. The others keep their defaults, which the tests count on to mean
// no outcome, no countdown, nothing being applied and the final click not skipped.
RunState at(Phase phase, CleanMode mode, bool real = false)
{
    RunState r;
    r.phase = phase;
    r.mode = mode;
    r.realRun = real;
    return r;
}
// Takes the state by value, so the change lands on a copy and the caller can vary the same
// starting state again and again.
RunState with(RunState r, auto&& change)
{
    change(r);
    return r;
}
} // namespace

// The first rows set the priorities: a countdown wins over applying, and applying wins over the
// decision. Later rows part real runs from sample ones: with an outcome chosen, a finished sample
// run shows its summary, while a real one shows nothing.
INSTANTIATE_TEST_SUITE_P(
    PanelText, ControlsTable,
    testing::Values(
        ControlsCase { "countdown over applying", with(at(Phase::done, CleanMode::delete_, true), [](RunState& r) { r.deleteCountdown = 5; r.applying = true; }), Controls::countdown },
        ControlsCase { "applying hides the decision", with(at(Phase::done, CleanMode::trash, true), [](RunState& r) { r.applying = true; }), Controls::progress },
        ControlsCase { "final click pending", at(Phase::done, CleanMode::trash, true), Controls::decision },
        ControlsCase { "sample run waits too", at(Phase::done, CleanMode::delete_), Controls::decision },
        ControlsCase { "real tidy done, no outcome", at(Phase::done, CleanMode::tidy, true), Controls::tidying },
        ControlsCase { "real trash, click skipped", with(at(Phase::done, CleanMode::trash, true), [](RunState& r) { r.skipFinalClick = true; }), Controls::nothing },
        ControlsCase { "real, outcome chosen", with(at(Phase::done, CleanMode::delete_, true), [](RunState& r) { r.outcome = CleanMode::delete_; }), Controls::nothing },
        ControlsCase { "real tidying", at(Phase::tidying, CleanMode::tidy, true), Controls::tidying },
        ControlsCase { "real tidied", at(Phase::tidied, CleanMode::trash, true), Controls::tidying },
        ControlsCase { "sample tidied", at(Phase::tidied, CleanMode::tidy), Controls::summary },
        ControlsCase { "sample outcome trash", with(at(Phase::done, CleanMode::trash), [](RunState& r) { r.outcome = CleanMode::trash; }), Controls::summary },
        ControlsCase { "sample putting back", at(Phase::puttingBack, CleanMode::tidy), Controls::nothing },
        ControlsCase { "real leaving", at(Phase::leaving, CleanMode::delete_, true), Controls::nothing },
        ControlsCase { "scanning", at(Phase::scanning, CleanMode::delete_, true), Controls::pauseStop },
        ControlsCase { "emptying", at(Phase::emptying, CleanMode::tidy), Controls::pauseStop }));

TEST(PanelText, ControlLines)
{
    // The number of items comes first, then the seconds left; swapped arguments would still
    // compile.
    EXPECT_EQ(countdownLine(10, 5), "Clasificando 10 elementos en 5…");
    EXPECT_EQ(progressText(CleanMode::delete_), "Clasificando…");
    EXPECT_EQ(progressText(CleanMode::trash), "Mandando a la papelera…");
    EXPECT_EQ(progressText(CleanMode::tidy), "Colocando tus iconos…");
    // No outcome reads as tidying, here and in the summary title below.
    EXPECT_EQ(progressText(std::nullopt), "Colocando tus iconos…");
    EXPECT_EQ(summaryTitle(CleanMode::trash, 42), "42 elementos a la papelera");
    EXPECT_EQ(summaryTitle(CleanMode::trash, 1), "1 elementos a la papelera");
    EXPECT_EQ(summaryTitle(CleanMode::delete_, 0), "0 elementos clasificados");
    EXPECT_EQ(summaryTitle(std::nullopt, 42), "Ordenado en columnas");
    EXPECT_EQ(summaryTitle(CleanMode::tidy, 42), "Ordenado en columnas");
    EXPECT_EQ(pauseLabel(true), "Seguir");
    EXPECT_EQ(pauseLabel(false), "Pausa");
    EXPECT_EQ(hint(false), "Esc lo para y te devuelve el escritorio. Prueba a arrastrar el robot o a tirarle un icono.");
    EXPECT_EQ(hint(true), "Si lo paras antes del final, no cambia nada. Esc también vale.");
}

TEST(PanelText, QuestionPluralsAndDiskParts)
{
    // The question has an items part and a disks part. With no items but some disks only the disks
    // part remains; with neither, the items part stays and says 0. Items have no singular, disk
    // images do.
    struct Case { CleanMode mode; int items; int disks; const char* want; };
    const std::vector<Case> cases {
        { CleanMode::delete_, 7, 1, "¿Clasificar 7 elementos y expulsar 1 imagen de disco?" },
        { CleanMode::trash, 5, 0, "¿Mandar 5 elementos a la papelera?" },
        { CleanMode::trash, 1, 0, "¿Mandar 1 elementos a la papelera?" },
        { CleanMode::delete_, 0, 2, "¿Expulsar 2 imágenes de disco?" },
        { CleanMode::delete_, 0, 1, "¿Expulsar 1 imagen de disco?" },
        { CleanMode::delete_, 0, 0, "¿Clasificar 0 elementos?" },
        { CleanMode::trash, 0, 0, "¿Mandar 0 elementos a la papelera?" },
        { CleanMode::trash, 3, 2, "¿Mandar 3 elementos a la papelera y expulsar 2 imágenes de disco?" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(question(c.mode, c.items, c.disks), c.want);
}

TEST(PanelText, SizeLineAtUnitBoundariesAndFolderPlurals)
{
    // Units are decimal and rounding may move a value up a unit: 999,499 is still 999 KB, but
    // 999,500 rounds to 1000 KB and so reads 1 MB. MB takes up to one decimal and GB up to two,
    // with a comma, so 1.25 MB becomes "1,3". The count is 64 bits wide because 3,450,000,000 does
    // not fit in a signed 32-bit number.
    struct Case { std::int64_t bytes; int folders; const char* want; };
    const std::vector<Case> cases {
        { 0, 0, "" },
        { 0, 1, "1 carpeta" },
        { 0, 2, "2 carpetas" },
        { 1, 0, "1 byte en archivos" },
        { 999, 0, "999 bytes en archivos" },
        { 1000, 0, "1 KB en archivos" },
        { 999'499, 0, "999 KB en archivos" },
        { 999'500, 0, "1 MB en archivos" },
        { 1'250'000, 3, "1,3 MB en archivos, más 3 carpetas" },
        { 3'450'000'000, 1, "3,45 GB en archivos, más 1 carpeta" },
    };
    for (const auto& c : cases)
        EXPECT_EQ(sizeLine(c.bytes, c.folders), c.want) << c.bytes << " " << c.folders;
}

TEST(PanelText, RepartoListsOnlyCountedDestinationsInOrder)
{
    // The four counts stand, by position, for bin, keep, archive and leave. A zero drops its part
    // together with the separator, so {3, 2, 0, 1} gives three parts.
    EXPECT_EQ(reparto({ 3, 2, 0, 1 }), "\U0001F5D1\uFE0F 3 papelera · \U0001F4C1 2 guardar · \u270B 1 dejar");
    EXPECT_EQ(reparto({ 0, 0, 4, 0 }), "\U0001F4E6 4 archivar");
    EXPECT_EQ(reparto({ 0, 0, 0, 0 }), "");
}

TEST(PanelText, DecisionBodyPieces)
{
    // A sample run's fixed sentence replaces everything, so the split and the count given here
    // must not show up.
    BodyFacts sample;
    sample.realRun = false;
    sample.reparto = "x";
    sample.leftAlone = 3;
    EXPECT_EQ(decisionBody(sample), "Es el desorden de muestra: no cambiará nada de verdad.");

    BodyFacts trash;
    trash.realRun = true;
    trash.mode = CleanMode::trash;
    // Filled in on purpose: sending everything to the bin has no split to tell, so this must be
    // ignored.
    trash.reparto = reparto({ 3, 2, 0, 1 });
    EXPECT_EQ(decisionBody(trash), "Se pueden recuperar de la papelera.");
    trash.leftAlone = 2;
    EXPECT_EQ(decisionBody(trash), "Se pueden recuperar de la papelera. 2 respetados (protegidos, recientes o pendientes).");

    // The fullest body: split, size, the undo sentence and, because a disk image is selected, the
    // note about ejecting. With leftAlone not set there is no sentence on respected items.
    BodyFacts del;
    del.realRun = true;
    del.mode = CleanMode::delete_;
    del.reparto = reparto({ 3, 2, 0, 1 });
    del.sizeLine = sizeLine(1'250'000, 1);
    del.selectedDisks = 1;
    EXPECT_EQ(decisionBody(del), "\U0001F5D1\uFE0F 3 papelera · \U0001F4C1 2 guardar · \u270B 1 dejar. 1,3 MB en archivos, más 1 carpeta. "
                                 "Se puede deshacer al momento. Expulsar una imagen de disco no borra su archivo.");
}

TEST(PanelText, DecisionButtonsAndRows)
{
    EXPECT_EQ(applyLabel(CleanMode::delete_), "Clasificar");
    EXPECT_EQ(applyLabel(CleanMode::trash), "Mandar a la papelera");
    // Equal counts mean there is nothing left to apply, as when every item is set to stay.
    EXPECT_FALSE(applyEnabled(4, 4));
    EXPECT_TRUE(applyEnabled(4, 2));
    EXPECT_EQ(reviewHeight(CleanMode::delete_), 230);
    EXPECT_EQ(reviewHeight(CleanMode::trash), 170);
    EXPECT_TRUE(rowPicksDestination(CleanMode::delete_, false));
    // The second argument rules out the destination picker even in the mode that has one.
    EXPECT_FALSE(rowPicksDestination(CleanMode::delete_, true));
    EXPECT_FALSE(rowPicksDestination(CleanMode::trash, false));
    EXPECT_EQ(choiceText(Destino::basura), "\U0001F5D1\uFE0F Papelera");
    EXPECT_EQ(choiceText(Destino::dejar), "\u270B Dejar");
}

TEST(PanelText, AwaitingChoiceNeedsEveryCondition)
{
    // Starts from a state that does wait for the choice; each line below then breaks exactly one
    // condition on a copy of it.
    RunState r = at(Phase::done, CleanMode::trash, true);
    EXPECT_TRUE(awaitingChoice(r));
    EXPECT_FALSE(awaitingChoice(with(r, [](RunState& s) { s.phase = Phase::emptying; })));
    EXPECT_FALSE(awaitingChoice(with(r, [](RunState& s) { s.mode = CleanMode::tidy; })));
    EXPECT_FALSE(awaitingChoice(with(r, [](RunState& s) { s.skipFinalClick = true; })));
    EXPECT_FALSE(awaitingChoice(with(r, [](RunState& s) { s.outcome = CleanMode::trash; })));
    EXPECT_FALSE(awaitingChoice(with(r, [](RunState& s) { s.applying = true; })));
}

TEST(PanelText, AmpersandsSurviveAsMnemonicText)
{
    // Qt takes a single & in a button's text as a shortcut mark and draws && as one ampersand.
    // Each one is doubled by itself, so two become four.
    EXPECT_EQ(mnemonicSafe("Tom & Jerry.txt"), "Tom && Jerry.txt");
    EXPECT_EQ(mnemonicSafe("&&"), "&&&&");
    EXPECT_EQ(mnemonicSafe("plain"), "plain");
}
