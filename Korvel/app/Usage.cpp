/*
 * Holds the table of known flags and answers from it the questions asked before a mode runs.
 * `check` walks the arguments and reaches a verdict, `answer` prints what the verdict calls for
 * and gives an exit status, and `firstMode` picks the mode to run. `helpText` builds its sections
 * from the same rows, so a flag added to the table is accepted and listed together. The order of
 * the rows carries meaning: it sets the priority of modes and the bounds of the help's sections.
 */
#include "Korvel/app/Usage.h"

#include <fmt/core.h>

#include <algorithm>
#include <array>
#include <cstdio>

namespace korvel::Usage {

namespace {

using V = ValueKind;

// Each help string needs at least two blanks in a row between its synopsis and its description,
// because `helpText` splits it there; single blanks may appear inside the synopsis. A new row
// before a section's start also shifts the indices defined below the table.
constexpr std::array allFlags {
    // Modes, in the order they are tried.
    Flag { "--dump", V::optional, true, "una lista de segundos", "--dump [S1,S2,…]     una partida sin ventana; guarda fotogramas en esos segundos" },
    Flag { "--video", V::optional, true, "un archivo", "--video [ARCHIVO]    una partida sin ventana, grabada en un vídeo MP4" },
    Flag { "--cat-test", V::required, true, "una carpeta", "--cat-test CARPETA   fotos y clips de prueba del gato" },
    Flag { "--cat-sounds", V::required, true, "un archivo", "--cat-sounds ARCHIVO  muestrario de sonidos del gato" },
    Flag { "--cat-fight", V::required, true, "una carpeta", "--cat-fight CARPETA  clips de la pelea y del gato que da zarpazos" },
    Flag { "--cat-drops", V::required, true, "una carpeta", "--cat-drops CARPETA  los dos clips del gato que cae" },
    Flag { "--cat-moods", V::required, true, "una carpeta", "--cat-moods CARPETA  los cinco clips de los humores del gato" },
    Flag { "--thanks-video", V::required, true, "un archivo", "--thanks-video ARCHIVO  la película de agradecimiento" },
    Flag { "--export-art", V::required, true, "una carpeta", "--export-art CARPETA  dibujos del robot y de la base" },
    Flag { "--fileops-test", V::required, true, "una carpeta de pruebas", "--fileops-test CARPETA  prueba de las operaciones con archivos, en esa carpeta" },
    Flag { "--archive-test", V::required, true, "una carpeta de pruebas", "--archive-test CARPETA  prueba de la clasificación y el archivo, en esa carpeta" },
    Flag { "--clasificaria", V::none, true, "", "--clasificaria       qué haría una limpieza con cada cosa del escritorio" },
    Flag { "--respetaria", V::none, true, "", "--respetaria         lo mismo que --clasificaria" },
    Flag { "--alinea", V::none, true, "", "--alinea             alinea los iconos del escritorio en columnas" },
    Flag { "--icloud-test", V::none, true, "", "--icloud-test        prueba con una unidad en la nube (PLUMETA_CLOUD_ROOT)" },
    Flag { "--read-test", V::none, true, "", "--read-test          mide cuánto tarda en leer el escritorio y hacer los iconos" },
    Flag { "--panel-shot", V::required, true, "una carpeta", "--panel-shot CARPETA  fotos del panel de control" },
    // Start options of the application.
    Flag { "--no-hide", V::none, false, "", "--no-hide            no oculta las otras aplicaciones durante la limpieza" },
    Flag { "--auto", V::none, false, "", "--auto               empieza una limpieza nada más arrancar" },
    Flag { "--update-test", V::required, false, "un archivo de registro", "--update-test ARCHIVO  solo comprueba si hay actualizaciones y lo anota ahí" },
    Flag { "--auto-putback", V::none, false, "", "--auto-putback       lo devuelve todo a su sitio 2 s después de acabar" },
    Flag { "--telemetry", V::required, false, "un archivo", "--telemetry ARCHIVO  anota una línea de estadísticas por segundo" },
    Flag { "--no-save", V::none, false, "", "--no-save            no guarda los ajustes que se cambien" },
    Flag { "--cat", V::required, false, "un número del 0 al 5", "--cat N              con gato, de humor N (0 a 5)" },
    Flag { "--test-root", V::required, false, "una carpeta", "--test-root CARPETA  limpia esa carpeta en lugar del escritorio, sin guardar nada" },
    Flag { "--test-mode", V::required, false, "un número del 0 al 2", "--test-mode N        con --test-root: 0 ordenar, 1 papelera, 2 clasificar" },
    // Options of the headless runs.
    Flag { "--out", V::required, false, "una carpeta", "--out CARPETA        dónde guarda --dump los fotogramas" },
    Flag { "--seconds", V::required, false, "un número", "--seconds S          duración máxima de la partida" },
    Flag { "--mode", V::required, false, "un número del 0 al 2", "--mode N             0 ordenar, 1 papelera, 2 clasificar" },
    Flag { "--skip", V::none, false, "", "--skip               sin el clic final" },
    Flag { "--choose", V::required, false, "un número del 0 al 2", "--choose N           la acción final elegida (0 a 2)" },
    Flag { "--count", V::required, false, "un número", "--count N            número de cosas del escritorio de muestra" },
    Flag { "--crop", V::required, false, "cuatro números x,y,an,al", "--crop X,Y,AN,AL     recorta el vídeo a ese rectángulo" },
    Flag { "--plain-floor", V::none, false, "", "--plain-floor        suelo liso en vez del fondo de escritorio" },
    Flag { "--cat-pick", V::required, false, "un número", "--cat-pick S         el gato se deja coger en el segundo S" },
    Flag { "--cat-on-robot", V::none, false, "", "--cat-on-robot       el gato cae encima del robot" },
    Flag { "--far-pull", V::required, false, "un número", "--far-pull S         tirón lejano en el segundo S" },
    Flag { "--follow", V::required, false, "un número", "--follow N           la cámara sigue a la cosa N" },
    Flag { "--pixel-scale", V::required, false, "un número", "--pixel-scale F      píxeles por punto" },
    Flag { "--frames", V::required, false, "una carpeta", "--frames CARPETA     fotos fijas de --thanks-video, una cada 1,5 s" },
};

// Where the help's sections begin.
constexpr std::size_t firstStartOption = 17, firstRunOption = 26;
// These stop the build when rows move without the indices. One more mode ahead of "--panel-shot"
// would put that flag at 17 instead of 16, and the constants would have to become 18 and 27.
static_assert(allFlags[firstStartOption - 1].name == "--panel-shot" && allFlags[firstStartOption].name == "--no-hide");
static_assert(allFlags[firstRunOption].name == "--out");

// Matches the whole argument only, so "--cat=3" is not found and `check` reports it as an unknown
// option. The pointer refers to the static table and stays valid for the whole run.
const Flag* find(std::string_view name)
{
    auto it = std::find_if(allFlags.begin(), allFlags.end(), [&](const Flag& f) { return f.name == name; });
    return it == allFlags.end() ? nullptr : &*it;
}

constexpr std::string_view helpHint = "Usa «plumeta --help» para ver los modos y las opciones.";

} // namespace

std::span<const Flag> flags()
{
    return allFlags;
}

Verdict check(const CommandLine& args)
{
    const auto& all = args.args();
    bool help = false;
    // Starts at 1 to pass over the program's name.
    for (std::size_t i = 1; i < all.size(); ++i) {
        const std::string& arg = all[i];
        if (const Flag* flag = find(arg)) {
            bool last = i + 1 == all.size();
            // Only modes are refused here. A start or run option left without its value, such as a
            // final "--cat", still gets the verdict `run`.
            if (flag->value == V::required && last && flag->mode)
                return { Verdict::Kind::error,
                         fmt::format("plumeta: a {} le falta su valor: {}.\n{}\n", arg, flag->valueName, helpHint) };
            // Stepping over the value keeps it from being judged as an option: "--seconds -5" is
            // accepted, and in "--out --help" the second word is a value, so no help is asked for.
            // In "--dump --video" the second word is likewise taken as the value of the first.
            if (flag->value != V::none && !last)
                ++i;
            continue;
        }
        // Only remembered, since the rest must still be walked: an unknown option after "--help"
        // returns an error and no help is printed.
        if (arg == "--help" || arg == "-h") {
            help = true;
            continue;
        }
        // A lone "-" also counts as an unknown option. The emptiness test comes first because
        // `front` must not be called on an empty string.
        if (!arg.empty() && arg.front() == '-')
            return { Verdict::Kind::error, fmt::format("plumeta: opción desconocida: {}\n{}\n", arg, helpHint) };
    }
    return { help ? Verdict::Kind::help : Verdict::Kind::run, {} };
}

std::optional<int> answer(const CommandLine& args)
{
    const Verdict verdict = check(args);
    switch (verdict.kind) {
    case Verdict::Kind::run: return std::nullopt;
    case Verdict::Kind::help:
        std::fputs(helpText().c_str(), stdout);
        std::fflush(stdout);
        return 0;
    case Verdict::Kind::error: break;
    }
    std::fputs(verdict.message.c_str(), stderr);
    std::fflush(stderr);
    return usageStatus;
}

const Flag* firstMode(const CommandLine& args)
{
    // Walks the table rather than the arguments, so the order typed doesn't matter: "--read-test
    // --dump" selects "--dump", whose row comes first.
    for (const Flag& flag : allFlags) {
        if (!flag.mode)
            continue;
        // A required value must really be there, while for switches and optional values the flag's
        // presence is enough.
        if (flag.value == V::required ? args.value(flag.name).has_value() : args.has(flag.name))
            return &flag;
    }
    return nullptr;
}

std::string helpText()
{
    std::string out =
        "Uso: plumeta [OPCIONES]          la aplicación, en la bandeja del sistema\n"
        "     plumeta MODO [OPCIONES]     un modo sin ventana, que acaba al terminar su trabajo\n"
        "\n"
        "Plumeta ordena el escritorio: un robot aspirador recoge los iconos y luego los archivos van\n"
        "a la papelera o a las carpetas de guardar y archivar, con deshacer.\n"
        "\n"
        "Modos (se usa el primero de esta lista que aparezca):\n";
    // Appends the rows from `from` up to but not including `to` whose `mode` equals `modes`. It
    // captures `out` by reference, so calls and headings must alternate in the order the reader
    // sees them.
    auto section = [&](bool modes, std::size_t from, std::size_t to) {
        for (std::size_t i = from; i < to; ++i)
            if (allFlags[i].mode == modes) {
                // Two columns: the synopsis, and the description after the first two blanks.
                std::string_view help = allFlags[i].help;
                // For "--cat N" followed by blanks, `gap` is 7: the first seven characters are the
                // synopsis, and the text starts at the next character that isn't a blank. The
                // synopsis is then padded to 24 columns, here with 17 blanks. Without a double
                // blank both searches would find nothing and `substr` would throw
                // `std::out_of_range`.
                auto gap = help.find("  ");
                auto text = help.substr(help.find_first_not_of(' ', gap));
                out += fmt::format("  {:<24}{}\n", help.substr(0, gap), text);
            }
    };
    section(true, 0, firstStartOption);
    out += "\nOpciones de la aplicación:\n";
    section(false, firstStartOption, firstRunOption);
    out += "\nOpciones de las partidas sin ventana (--dump, --video, --thanks-video):\n";
    section(false, firstRunOption, allFlags.size());
    // Added by hand because `check` recognises the help options itself and the table has no row
    // for them.
    out += fmt::format("\n  {:<24}{}\n", "-h, --help", "esta ayuda");
    return out;
}

} // namespace korvel::Usage
