/*
 * Turns plain values into the panel's Spanish wording, and into the small decisions that go with
 * it, such as which controls a run shows or how full a meter is. The functions keep no state
 * between calls. controls relies on awaitingChoice to tell whether the final click is still due.
 * decisionBody joins pieces prepared beforehand by sizeLine and reparto, and both of those return
 * an empty string when they have nothing to say.
 */
#include "Korvel/Panel/PanelText.h"

#include "Korvel/core/Text.h"
#include "Korvel/fileops/CatalogoPage.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace korvel::PanelText {

std::string subtitle(bool running, std::string_view status)
{
    return std::string(running ? status : tagline);
}

std::string_view modeLabel(CleanMode mode)
{
    switch (mode) {
    case CleanMode::tidy: return "Ordenar";
    case CleanMode::trash: return "Papelera";
    case CleanMode::delete_: return "Clasificar";
    }
    return {};
}

std::string_view sourceLabel(bool real)
{
    return real ? "Mi escritorio de verdad" : "Desorden de muestra";
}

std::string modeBlurb(CleanMode mode, bool skipFinalClick)
{
    // The suffix brings its own leading space so that it can follow a full stop directly. The tidy
    // text leaves it out, since awaitingChoice never holds in that mode.
    std::string_view suffix = skipFinalClick ? "" : " Antes te pide un último clic.";
    switch (mode) {
    case CleanMode::tidy:
        return "Lo coloca todo en columnas por tipo, solo.";
    case CleanMode::trash:
        return fmt::format("Lo manda todo a la papelera, de donde se puede recuperar.{}", suffix);
    case CleanMode::delete_:
        return fmt::format("Decide qué es cada cosa: \U0001F5D1\uFE0F papelera, \U0001F4C1 guardar, "
                           "\U0001F4E6 archivar o \u270B dejar. Puedes cambiarlo en la lista.{}",
                           suffix);
    }
    return {};
}

std::string_view footnote(bool realSource, CleanMode mode)
{
    // Tested before the mode, because the sample's note is the same for every mode.
    if (!realSource)
        return "El desorden de muestra es inventado: no se toca nada de verdad.";
    switch (mode) {
    case CleanMode::tidy:
        return "Recoloca los iconos de tu escritorio. Los archivos no se mueven.";
    case CleanMode::trash:
        return "Manda tus archivos a la papelera, de donde se pueden recuperar. Respeta tu lista de "
               "protegidos, los documentos de identidad, los scripts .command que no has abierto o "
               "usas a menudo, lo tocado en 48 h y lo bloqueado.";
    case CleanMode::delete_:
        return "Basura, copias repetidas y scripts ya usados a la papelera (se pueden devolver). "
               "Facturas, contratos, logos y lo de este mes, a Documentos › Plumeta. Lo viejo, a tu "
               "carpeta de archivo. Nunca borra nada para siempre. Respeta tu lista de protegidos, "
               "los documentos de identidad, los scripts .command que no has abierto o usas a "
               "menudo, lo tocado en 48 h y lo bloqueado.";
    }
    return {};
}

bool showsNoMatches(std::string_view typed, std::size_t rows)
{
    // Counts graphemes, not bytes: a lone "ñ" takes two bytes in UTF-8 but is one character, too
    // short for the notice.
    return rows == 0 && text::graphemeCount(typed) >= 2;
}

std::string_view catalogueSign(std::string_view destino)
{
    auto parsed = Destino::fromRaw(destino);
    // Text that does not parse as a destination gets the archivar sign.
    return sign(parsed ? *parsed : Destino(Destino::archivar));
}

std::string_view sign(Destino destino)
{
    switch (destino) {
    case Destino::basura: return "\U0001F5D1\uFE0F";
    case Destino::guardar: return "\U0001F4C1";
    case Destino::archivar: return "\U0001F4E6";
    case Destino::dejar: return "\u270B";
    }
    return {};
}

std::string_view label(Destino destino)
{
    switch (destino) {
    case Destino::basura: return "Papelera";
    case Destino::guardar: return "Guardar";
    case Destino::archivar: return "Archivar";
    case Destino::dejar: return "Dejar";
    }
    return {};
}

std::string_view word(Destino destino)
{
    switch (destino) {
    case Destino::basura: return "papelera";
    case Destino::guardar: return "guardar";
    case Destino::archivar: return "archivar";
    case Destino::dejar: return "dejar";
    }
    return {};
}

std::string choiceText(Destino destino)
{
    return fmt::format("{} {}", sign(destino), label(destino));
}

std::string prepareCounts(int prepared, int total)
{
    return fmt::format("{} de {}", prepared, total);
}

double prepareFraction(int prepared, int total)
{
    // At least 1, so a total of 0 cannot divide by zero: 0 of 0 gives 0. The clamp holds 5 of 4 at
    // 1.
    double whole = std::max(total, 1);
    return std::clamp(prepared / whole, 0.0, 1.0);
}

namespace {

// A float's whole part as an int, fraction dropped; no number counts as 0 and the ends are held at
// the int's range, so a stray value cannot make the conversion undefined.
int wholePart(float value)
{
    // NaN is the one value that differs from itself, and std::clamp would let it through.
    if (!(value == value))
        return 0;
    double v = std::trunc(static_cast<double>(value));
    // Clamped as a double, which holds both ends of int exactly, where a float would round
    // 2147483647 up to 2147483648. Infinities end at the limits too.
    v = std::clamp(v, static_cast<double>(std::numeric_limits<int>::min()),
                   static_cast<double>(std::numeric_limits<int>::max()));
    return static_cast<int>(v);
}

} // namespace

std::string timeString(float runTime)
{
    // Negative times show as 0:00. 74.9 becomes 74 and reads 1:14.
    int s = std::max(0, wholePart(runTime));
    return fmt::format("{}:{:02}", s / 60, s % 60);
}

std::string percent(float level)
{
    // Cut, not rounded: 0.999 reads 99%. There is no upper limit here, so 1.5 reads 150%;
    // binPercent caps its value first.
    return fmt::format("{}%", wholePart(level * 100.0f));
}

std::string binPercent(float bin)
{
    return percent(std::min(bin, 1.0f));
}

float meterFraction(float value)
{
    // Written as a negated comparison so that NaN gives an empty meter, as zero and negative
    // values do.
    if (!(value > 0.0f))
        return 0.0f;
    return std::min(value, 1.0f);
}

bool binWarns(float bin)
{
    // The limit itself does not warn. As percent cuts the fraction, 0.857 reads 85% and warns
    // already.
    return bin > 0.85f;
}

std::string collectedCaption(int total)
{
    return fmt::format("de {} elementos", total);
}

namespace {

bool inEndGroup(Phase p)
{
    return p == Phase::done || p == Phase::tidying || p == Phase::tidied;
}

bool inClosingGroup(Phase p)
{
    return p == Phase::puttingBack || p == Phase::leaving || p == Phase::finished;
}

} // namespace

// realRun plays no part, so a sample run stops for the choice as well. An outcome, once set, ends
// the wait.
bool awaitingChoice(const RunState& run)
{
    return run.phase == Phase::done && run.mode != CleanMode::tidy && !run.skipFinalClick &&
           !run.outcome && !run.applying;
}

// The first match wins, so the order carries meaning: a countdown hides everything else, and
// applying hides whatever the phase would show. The decision has to come before the end-group
// tests, because it happens in Phase::done, which they would claim.
Controls controls(const RunState& run)
{
    if (run.deleteCountdown)
        return Controls::countdown;
    if (run.applying)
        return Controls::progress;
    if (awaitingChoice(run))
        return Controls::decision;
    if (run.realRun && inEndGroup(run.phase)) {
        // A real run in tidying or tidied shows this in any mode, but in done only a tidy run
        // without an outcome does. A real trash run in done that has its outcome and is no longer
        // applying therefore shows nothing, where a sample run gets the summary.
        if (run.phase != Phase::done || (!run.outcome && run.mode == CleanMode::tidy))
            return Controls::tidying;
        return Controls::nothing;
    }
    if (inEndGroup(run.phase))
        return Controls::summary;
    if (inClosingGroup(run.phase))
        return Controls::nothing;
    // Left for the phases in neither group, such as cleaning.
    return Controls::pauseStop;
}

std::string countdownLine(int items, int seconds)
{
    return fmt::format("Clasificando {} elementos en {}…", items, seconds);
}

std::string_view progressText(std::optional<CleanMode> outcome)
{
    // An empty optional equals no mode, so a missing outcome falls through to the last text, just
    // as tidy does.
    if (outcome == CleanMode::delete_)
        return "Clasificando…";
    if (outcome == CleanMode::trash)
        return "Mandando a la papelera…";
    return "Colocando tus iconos…";
}

std::string summaryTitle(std::optional<CleanMode> outcome, int total)
{
    if (outcome == CleanMode::trash)
        return fmt::format("{} elementos a la papelera", total);
    if (outcome == CleanMode::delete_)
        return fmt::format("{} elementos clasificados", total);
    return "Ordenado en columnas";
}

std::string_view pauseLabel(bool paused)
{
    return paused ? "Seguir" : "Pausa";
}

std::string_view hint(bool realRun)
{
    return realRun ? "Si lo paras antes del final, no cambia nada. Esc también vale."
                   : "Esc lo para y te devuelve el escritorio. Prueba a arrastrar el robot o a tirarle un icono.";
}

std::string question(CleanMode mode, int items, int disks)
{
    std::string diskPart = disks == 1 ? std::string("1 imagen de disco") : fmt::format("{} imágenes de disco", disks);
    // The base opens the question but does not close it, so each return below adds its own ending.
    // 5 items and 1 disk give "¿Clasificar 5 elementos y expulsar 1 imagen de disco?".
    std::string base = mode == CleanMode::delete_ ? fmt::format("¿Clasificar {} elementos", items)
                                                  : fmt::format("¿Mandar {} elementos a la papelera", items);
    // Tested before the items, so with both at 0 the question is about 0 elements and not about 0
    // disks.
    if (disks == 0)
        return base + "?";
    if (items == 0)
        return fmt::format("¿Expulsar {}?", diskPart);
    return fmt::format("{} y expulsar {}?", base, diskPart);
}

std::string sizeLine(std::int64_t fileBytes, int folderCount)
{
    std::string out;
    if (fileBytes > 0)
        out = Catalogo::tamañoLegible(fileBytes) + " en archivos";
    // Either part can stand alone: 0 bytes and 3 folders give "3 carpetas". With neither, the
    // result is empty and decisionBody leaves the sentence out.
    if (folderCount > 0) {
        if (!out.empty())
            out += ", más ";
        out += fmt::format("{} {}", folderCount, folderCount == 1 ? "carpeta" : "carpetas");
    }
    return out;
}

std::string reparto(const Shares& shares)
{
    std::string out;
    // The order is that of allCases, and each value doubles as the index into the counts.
    // Destinations with no items are skipped, and the separator goes in only once something
    // precedes it.
    for (auto d : Destino::allCases) {
        int count = shares[static_cast<std::size_t>(d)];
        if (count <= 0)
            continue;
        if (!out.empty())
            out += " · ";
        out += fmt::format("{} {} {}", sign(d), count, word(d));
    }
    return out;
}

std::string decisionBody(const BodyFacts& f)
{
    if (!f.realRun)
        return "Es el desorden de muestra: no cambiará nada de verdad.";
    bool classify = f.mode == CleanMode::delete_;
    std::string out;
    // An empty piece is skipped, as it would leave a bare ". " behind. The sentences added further
    // down start with a space instead, because by then the text ends in a full stop.
    if (classify && !f.reparto.empty())
        out += f.reparto + ". ";
    if (!f.sizeLine.empty())
        out += f.sizeLine + ". ";
    out += classify ? "Se puede deshacer al momento." : "Se pueden recuperar de la papelera.";
    if (f.selectedDisks != 0)
        out += " Expulsar una imagen de disco no borra su archivo.";
    if (f.leftAlone > 0)
        out += fmt::format(" {} respetados (protegidos, recientes o pendientes).", f.leftAlone);
    return out;
}

std::string_view applyLabel(CleanMode mode)
{
    return mode == CleanMode::delete_ ? "Clasificar" : "Mandar a la papelera";
}

std::string mnemonicSafe(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    // Qt reads a single "&" in a button or menu text as the mark of a shortcut letter and shows
    // "&&" as one, so "A & B" becomes "A && B". Going byte by byte is fine in UTF-8, where "&"
    // never occurs inside a longer character.
    for (char c : text) {
        out += c;
        if (c == '&')
            out += '&';
    }
    return out;
}

} // namespace korvel::PanelText
