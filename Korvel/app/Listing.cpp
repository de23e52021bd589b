/*
 * Turns desktop entries into a sorted text listing and writes it to standard output. run() gets
 * the folder, has it read into entries and passes them to lines(), which orders them and formats
 * each with lineOf(). A refused folder or a failed flush gives status 1.
 */
#include "Korvel/app/Listing.h"

#include "Korvel/core/Text.h"
#include "Korvel/desktop/DesktopReader.h"
#include "Korvel/platform/DesktopShell.h"

#include <algorithm>
#include <cstdio>

namespace korvel::Listing {

namespace {

struct Mark {
    std::string_view mark, word;
};

Mark markOf(Destino d)
{
    switch (d) {
    case Destino::basura: return { "\U0001F5D1\uFE0F", "Papelera" };
    case Destino::guardar: return { "\U0001F4C1", "Guardar" };
    case Destino::archivar: return { "\U0001F4E6", "Archivar" };
    case Destino::dejar: break;
    }
    return { "\u270B", "Dejar" };
}

// The made-up key "zz" puts entries without a card after the destination words.
std::string sortKey(const DesktopEntry& e) { return e.ficha ? std::string(e.ficha->destino.rawValue()) : "zz"; }

std::string lineOf(const DesktopEntry& e)
{
    // Without a card the item is shown as left alone, and its protection reason takes the place of
    // category and motive.
    if (!e.ficha)
        return "\u270B Dejar     " + e.name + "  \u2014  " + e.protectedReason.value_or("");
    const Mark m = markOf(e.ficha->destino);
    std::string word(m.word);
    // Pads to nine bytes so that the names line up: "Dejar" gets four blanks, "Papelera" one.
    // Counting bytes works because the words are plain ASCII; the literal for entries without a
    // card repeats this width by hand.
    word.resize(9, ' ');
    std::string line = std::string(m.mark) + " " + word + " " + e.name + "  \u2014  " + e.ficha->categoria;
    if (e.ficha->proyecto)
        line += " \u203A " + *e.ficha->proyecto;
    line += " \u00B7 " + e.ficha->motivo;
    return line;
}

} // namespace

std::vector<std::string> lines(std::vector<DesktopEntry> entries)
{
    // Stable, so entries with equal key and name keep their incoming order.
    std::stable_sort(entries.begin(), entries.end(), [](const DesktopEntry& a, const DesktopEntry& b) {
        auto byKey = text::compare(sortKey(a), sortKey(b));
        if (byKey != 0)
            return byKey < 0;
        return text::compare(a.name, b.name) < 0;
    });
    std::vector<std::string> out;
    out.reserve(entries.size());
    for (const auto& e : entries)
        out.push_back(lineOf(e));
    return out;
}

int run()
{
    auto folder = DesktopShell::desktopFolder();
    if (!folder) {
        std::fputs("plumeta: la carpeta del escritorio es la carpeta personal o la raíz; no se lista\n", stderr);
        return 1;
    }
    for (const auto& line : lines(DesktopReader::sandbox(*folder, { 1600.0f, 1000.0f }))) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fputc('\n', stdout);
    }
    // Output is buffered, so a write error such as a full disk may not show until the flush.
    return std::fflush(stdout) == 0 ? 0 : 1;
}

std::optional<int> mode(const CommandLine& args)
{
    if (!args.has("--clasificaria") && !args.has("--respetaria"))
        return std::nullopt;
    return run();
}

} // namespace korvel::Listing
