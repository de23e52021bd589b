/*
 * Runs the desktop tidy-up end to end on files made in a sandbox folder and returns whether every
 * check held. It first classifies single items with made-up usage data, then marks exact copies,
 * applies a batch of three, looks the results up in the catalogue and undoes the moves. The stages
 * build on one another: the batch needs the files and overrides of the set-up, and the undo needs
 * the outcome and batch id that `aplica` hands back. All checks feed one shared flag, so a failure
 * does not stop the later ones.
 */
#include "Korvel/fileops/ArchiveCheck.h"

#include "Korvel/core/AtomicFile.h"
#include "Korvel/core/DesktopEntry.h"
#include "Korvel/core/Dispatch.h"
#include "Korvel/desktop/Clasificador.h"
#include "Korvel/desktop/Protegidos.h"
#include "Korvel/fileops/Aplica.h"
#include "Korvel/fileops/Catalogo.h"
#include "Korvel/fileops/CatalogoPage.h"
#include "Korvel/fileops/CheckLines.h"
#include "Korvel/fileops/Guardado.h"
#include "Korvel/fileops/CheckSandbox.h"
#include "Korvel/fileops/Undo.h"
#include "Korvel/platform/FileFacts.h"

#include <algorithm>
#include <fstream>
#include <sstream>
#include <system_error>

namespace korvel::FileOps {

namespace fs = std::filesystem;
using Clock = std::chrono::system_clock;
using Clasificador::UsoMD;

namespace {

using Checks::check;

// Gives the end of the message shown when the sandbox is refused. `none` leaves the switch and
// yields an empty string, as would a value outside the enumeration.
const char* refusalText(SandboxRefusal why)
{
    switch (why) {
    case SandboxRefusal::noPath: return "no se ha dado ninguna carpeta";
    case SandboxRefusal::relativePath: return "no es una ruta absoluta";
    case SandboxRefusal::notAFolder: return "no es una carpeta";
    case SandboxRefusal::othersFiles: return "tiene otras cosas";
    case SandboxRefusal::inUse: return "otra prueba la está usando";
    case SandboxRefusal::none: break;
    }
    return "";
}

std::optional<Clock::time_point> mod(const fs::path& item)
{
    return FileFacts::modified(item);
}

// The system-clock time is converted to the file clock before it is stored. An error is dropped
// here, and the item then keeps the date of its creation.
void setModified(const fs::path& item, Clock::time_point when)
{
    std::error_code ec;
    auto fileTime = fs::file_time_type::clock::from_sys(when);
    fs::last_write_time(item, fileTime, ec);
}

// Classifies from what the disk says, except for usage, which the caller supplies so that a check
// can pretend an item was opened hours or days ago. A missing folder flag counts as a file and a
// missing size as 0 bytes.
std::optional<Ficha> ficha(const fs::path& item, const std::optional<UsoMD>& uso)
{
    FileValues values = FileFacts::read(item);
    bool isDir = values.isDirectory.value_or(false);
    std::int64_t bytes = values.fileSize.value_or(0);
    Kind kind = Kind::of(values.contentType, isDir);
    return Clasificador::clasifica(item, isDir, bytes, kind, uso);
}

// A file that cannot be opened reads as empty text, so the check that searches it fails instead of
// throwing.
std::string leeTexto(const fs::path& file)
{
    std::ifstream in(file, std::ios::binary);
    std::stringstream text;
    if (in)
        text << in.rdbuf();
    return text.str();
}

// Follows links, so a dangling link counts as absent, and so does a path that gives an error.
bool existe(const fs::path& item)
{
    std::error_code ec;
    return fs::exists(item, ec);
}

} // namespace

bool clasificaTest(const fs::path& sandbox)
{
    bool all = true;
    std::error_code ec;
    // Nothing may be written before the claim succeeds; a refusal counts as a failed check and
    // returns with the folder unused by this test.
    SandboxClaim claim = CheckSandbox::claim(sandbox, clasificaTestMarker);
    if (!claim.sandbox) {
        check(all, false, "usa solo una carpeta ausente, vacía o de una prueba anterior (" + claim.at.string() + ": " +
                              refusalText(claim.refusal) + ")");
        return false;
    }
    // The box lives inside `claim`, so `claim` has to stay in scope for the whole test.
    CheckSandbox& box = *claim.sandbox;
    const fs::path& S = box.root();

    // Set-up. Failures are ignored: they show up as failing checks. What the test and the batch make
    // is in the manifest before it exists.
    const Clock::time_point now = Clock::now();
    // 5184000 seconds are 60 days of 86400 seconds; the 864000 below are 10 days.
    const Clock::time_point days60 = now - std::chrono::seconds(5184000);
    const Clock::time_point days10 = now - std::chrono::seconds(864000);
    // A folder has null content, which is never read. Without `modified` the item keeps the time
    // at which the test creates it, which is what makes it recent.
    struct Item {
        const char* name;
        bool folder;
        const char* content;
        std::optional<Clock::time_point> modified;
    };
    const Item items[] = {
        { "Boda - mandar invitaciones.command", false, "x", days60 },
        { "Google Maps - poner la clave.command", false, "x", days60 },
        { "Liberar-memoria.command", false, "x", days60 },
        { "Copia de fotos (DESCARTADA v1).command", false, "x", days60 },
        { "Factura fotógrafo boda.pdf", false, "x", days10 },
        { "ScreenRecording vieja.mov", false, "x", days60 },
        { "Logo de la tienda.png", false, "x", days60 },
        { "recién hecho.txt", false, "x", std::nullopt },
        { "carpeta sin título", true, nullptr, days60 },
        { "presupuesto web.pdf", false, "igual", days60 },
        { "presupuesto web (1).pdf", false, "igual", days60 },
        { "No tocar", true, nullptr, days60 },
        { "DOCUMENTO NACIONAL DE IDENTIDAD.pdf", false, "x", days60 },
    };
    std::vector<fs::path> made;
    for (const Item& item : items)
        made.push_back(fs::path("escritorio") / item.name);
    box.plan(made);
    // Lists results as well as inputs: the numbered recording, the kept invoice and the catalogue
    // page appear only once the batch and the page generator have run. A new output of the test
    // belongs here too.
    box.plan({ "soporte", "soporte/protegidos.txt", "soporte/proyectos.txt", "escritorio", "archivo", "archivo/Capturas",
               "archivo/Capturas/ScreenRecording vieja 2.mov", "Documentos", "Documentos/Plumeta",
               "Documentos/Plumeta/Facturas y bancos", "Documentos/Plumeta/Facturas y bancos/Boda de Ana",
               "Documentos/Plumeta/Facturas y bancos/Boda de Ana/Factura fotógrafo boda.pdf",
               "Documentos/Plumeta/Catálogo de Plumeta.html", "catalogo.json" });
    box.clear();

    // Has to come before the two writes below, which find their folder through
    // `Protegidos::dir()`.
    Protegidos::dirPrueba = S / "soporte";
    (void)writeFileAtomically(Protegidos::dir() / "protegidos.txt", "No tocar\n");
    (void)writeFileAtomically(Protegidos::dir() / "proyectos.txt", "Boda de Ana = boda, ana y luis\n");

    // These three overrides point the archive, the keep folder and the catalogue into the sandbox,
    // so they must be in place before the catalogue is seeded and the batch applied.
    archivoRaizPrueba = S / "archivo";
    guardadoRaizPrueba = S / "Documentos" / "Plumeta";
    Catalogo::urlPrueba = S / "catalogo.json";

    const fs::path desk = S / "escritorio";
    fs::create_directories(desk, ec);
    for (const Item& item : items) {
        fs::path path = desk / item.name;
        if (item.folder)
            fs::create_directories(path, ec);
        else
            (void)writeFileAtomically(path, item.content);
        // The date is set last, because writing the content would renew it.
        if (item.modified)
            setModified(path, *item.modified);
    }

    // Checks 1 to 13: one classification each.
    auto uso = [&now](std::optional<std::int64_t> secondsAgo, int dias) {
        // Builds a usage record: `uso(259200, 1)` means last used 3 days ago, on one day in total.
        // With no seconds given, the record exists but has no last use, which differs from
        // `sinUso`, where there is no record at all.
        UsoMD u;
        if (secondsAgo)
            u.ultimo = now - std::chrono::seconds(*secondsAgo);
        u.dias = dias;
        return std::optional<UsoMD>(u);
    };
    // An absent classification gives false, so the checks may dereference the result after `is` in
    // the same condition.
    auto is = [](const std::optional<Ficha>& f, Destino d) { return f && f->destino == d; };
    const std::optional<UsoMD> sinUso;

    auto boda = ficha(desk / "Boda - mandar invitaciones.command", uso(std::nullopt, 0));
    check(all, is(boda, Destino::dejar), "acceso .command sin abrir → se queda");
    check(all, boda && boda->proyecto == "Boda de Ana" && boda->categoria == "Accesos directos",
          "…y sabe que es de la boda");
    // This check and the next use the same file and day count; only the last use differs, 3 days
    // against 2 hours, so it alone decides between Trash and staying.
    check(all, is(ficha(desk / "Google Maps - poner la clave.command", uso(259200, 1)), Destino::basura),
          "acceso usado hace 3 días → papelera");
    check(all, is(ficha(desk / "Google Maps - poner la clave.command", uso(7200, 1)), Destino::dejar),
          "acceso usado hace 2 h → se queda");
    check(all, is(ficha(desk / "Liberar-memoria.command", uso(172800, 15)), Destino::dejar),
          "herramienta usada 15 días → se queda");
    check(all, is(ficha(desk / "Copia de fotos (DESCARTADA v1).command", sinUso), Destino::basura),
          "acceso marcado DESCARTADA → papelera");
    auto factura = ficha(desk / "Factura fotógrafo boda.pdf", sinUso);
    check(all, is(factura, Destino::guardar) && factura->categoria == "Facturas y bancos" &&
                   factura->proyecto == "Boda de Ana",
          "factura → guardar en Facturas y bancos › Boda de Ana");
    auto video = ficha(desk / "ScreenRecording vieja.mov", sinUso);
    check(all, is(video, Destino::archivar) && video->categoria == "Capturas", "grabación vieja → archivar en Capturas");
    auto logo = ficha(desk / "Logo de la tienda.png", sinUso);
    check(all, is(logo, Destino::guardar) && logo->categoria == "Logos y marca", "logo → guardar en Logos y marca");
    check(all, is(ficha(desk / "recién hecho.txt", sinUso), Destino::dejar), "recién tocado → se queda");
    check(all, is(ficha(desk / "carpeta sin título", sinUso), Destino::basura), "carpeta vacía → papelera");
    // Like the item of the previous check, this is an empty folder dated 60 days back; the
    // difference is its name in `protegidos.txt`.
    check(all, is(ficha(desk / "No tocar", sinUso), Destino::dejar), "«No tocar» (lista de protegidos) → se queda");
    check(all, is(ficha(desk / "DOCUMENTO NACIONAL DE IDENTIDAD.pdf", sinUso), Destino::dejar), "DNI → se queda");

    // Check 14: exact copies.
    auto entrada = [&](const char* name) {
        DesktopEntry e;
        e.name = name;
        e.center = { 0.0f, 0.0f };
        // Matches the five bytes of "igual", the content both files were given.
        e.bytes = 5;
        e.kind = Kind::document;
        e.url = desk / name;
        e.ficha = ficha(desk / name, sinUso);
        return e;
    };
    // The numbered copy goes first, so keeping whichever entry comes first would fail the check.
    std::vector<DesktopEntry> copias { entrada("presupuesto web (1).pdf"), entrada("presupuesto web.pdf") };
    Clasificador::marcaDuplicados(copias);
    check(all, copias.size() == 2 && copias[0].ficha && copias[1].ficha &&
                   copias[1].ficha->destino == Destino::guardar && copias[0].ficha->destino == Destino::basura,
          "copia exacta → papelera, se queda el original");

    // The batch: seeded catalogue, then three items applied.
    const Asiento seeded = Catalogo::filaDeMovimiento("2026-01-01 03.00", Ficha { Destino::archivar, "Capturas", {}, "" },
                                                      "/antes", S / "archivo" / "Capturas" / "ScreenRecording vieja.mov", 1,
                                                      "archivado");
    // The seeded row claims "ScreenRecording vieja.mov" in Capturas though the test makes no file
    // there. The name is taken by the catalogue alone, which is why the recording is expected as
    // "ScreenRecording vieja 2.mov".
    Catalogo::escribe({ seeded });

    const fs::path facturaPath = desk / "Factura fotógrafo boda.pdf";
    const fs::path videoPath = desk / "ScreenRecording vieja.mov";
    const fs::path noTocar = desk / "No tocar";
    std::vector<Clasificado> batch;
    // The modification date is read as the item is added. An item without a classification is left
    // out, and the checks on its destination then fail.
    auto add = [&](std::int64_t index, const fs::path& path, Vec2 position, std::optional<Ficha> f) {
        if (f)
            batch.push_back({ Target { index, path, mod(path), position }, *f });
    };
    add(1, facturaPath, { 10.0f, 10.0f }, ficha(facturaPath, sinUso));
    add(2, videoPath, { 90.0f, 10.0f }, ficha(videoPath, sinUso));
    add(3, noTocar, { 170.0f, 10.0f }, Ficha { Destino::dejar, "Carpetas", std::nullopt, "" });

    std::optional<std::pair<Outcome, std::string>> applied;
    aplica(batch, desk, [&applied](Outcome o, std::string t) { applied.emplace(std::move(o), std::move(t)); });
    // `aplica` returns before the work is done and delivers its result on the main queue, so this
    // thread has to keep serving that queue. `applied` is captured by reference and is read only
    // after the wait.
    dispatch::runMainUntil([&] { return applied.has_value(); }, std::chrono::milliseconds(20));
    const Outcome& outcome = applied->first;
    const std::string& tanda = applied->second;

    const fs::path kept = guardadoRaiz() / "Facturas y bancos" / "Boda de Ana" / "Factura fotógrafo boda.pdf";
    check(all, existe(kept), "la factura está en Documentos › Plumeta › Facturas y bancos › Boda de Ana");
    check(all, existe(archivoRaiz() / "Capturas" / "ScreenRecording vieja 2.mov"),
          "el vídeo está en el archivo, en Capturas, sin pisar uno anterior");
    // Looks at both sides: the folder is still on the desktop, and its index 3 is not among the
    // completed items.
    check(all, existe(noTocar) && std::find(outcome.done.begin(), outcome.done.end(), 3) == outcome.done.end(),
          "lo marcado «Dejar» no se mueve");
    auto porFotografo = Catalogo::busca("fotógrafo", 8);
    auto porGrabacion = Catalogo::busca("screenrecording", 8);
    check(all, !porFotografo.empty() && porFotografo[0].ruta == kept.string() && !porGrabacion.empty() &&
                   porGrabacion[0].estado == "archivado",
          "el catálogo sabe dónde está cada cosa");
    std::string page = leeTexto(Catalogo::generaHTML());
    check(all, page.find("Factura fotógrafo boda.pdf") != std::string::npos, "genera la página del catálogo");

    // The undo, then its catalogue part.
    std::optional<int> restored;
    undoTrash(outcome.trashed, [&restored](int n) { restored = n; });
    dispatch::runMainUntil([&] { return restored.has_value(); }, std::chrono::milliseconds(20));
    // The catalogue is cleaned in a step of its own, after the files are back, using the batch id
    // and the same records the undo received.
    Catalogo::quitaDeshechos(tanda, outcome.trashed);
    // A catalogue that cannot be decoded becomes an empty list, which fails the size check below.
    auto file = Catalogo::decodifica(leeTexto(Catalogo::url())).value_or(std::vector<Asiento> {});
    // Two items come back, the invoice and the recording, since the third never moved. The seeded
    // row must survive unchanged as the only one, which shows that the removal took just this
    // batch's rows.
    check(all, restored == 2 && existe(facturaPath) && existe(videoPath) && Catalogo::busca("fotógrafo", 8).empty() &&
                   file.size() == 1 && file[0] == seeded,
          "deshacer lo devuelve todo y lo quita del catálogo");
    // Comes after the undo and the last catalogue change, when the test has finished altering the
    // sandbox.
    box.record();
    return all;
}

} // namespace korvel::FileOps
