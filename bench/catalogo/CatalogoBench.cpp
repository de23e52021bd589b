// bench_catalogo [--benchmark_filter=…] [--benchmark_repetitions=N]
//
// Every file lives in a scratch folder under the system's temp folder: the catalogue, the keep and
// archive folders and the desktop of the apply are pointed there with the test overrides, and the
// history log is off, so nothing of the user's is read or written.

#include "Korvel/core/Dispatch.h"
#include "Korvel/core/FileOpsTypes.h"
#include "Korvel/core/Process.h"
#include "Korvel/fileops/Aplica.h"
#include "Korvel/fileops/Catalogo.h"
#include "Korvel/fileops/Guardado.h"

#include <benchmark/benchmark.h>

#include <fstream>
#include <random>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using namespace korvel;

fs::path scratch()
{
    static fs::path dir = [] {
        std::string pattern = (fs::temp_directory_path() / "plumeta-bench-XXXXXX").string();
        char* made = ::mkdtemp(pattern.data());
        return fs::path(made ? made : "/tmp/plumeta-bench");
    }();
    return dir;
}

// A catalogue of `count` rows of the shape the apply writes: names from a small vocabulary, a
// quarter with a project, one in a thousand naming a photographer.
std::vector<Asiento> filas(std::size_t count)
{
    static const char* words[] = { "Factura", "Presupuesto", "Captura", "Informe", "Notas", "Contrato", "Foto",
                                   "Vídeo", "Reunión", "Diseño", "Logo", "Borrador" };
    static const char* categorias[] = { "Facturas y bancos", "Capturas", "Documentos", "Imágenes", "Vídeos" };
    std::mt19937 rng(42);
    std::vector<Asiento> rows;
    rows.reserve(count);
    for (std::size_t i = 0; i < count; ++i) {
        std::string nombre = std::string(words[rng() % 12]) + " " + words[rng() % 12] + " " + std::to_string(i) + ".pdf";
        if (i % 1000 == 7)
            nombre = "Factura fotógrafo " + std::to_string(i) + ".pdf";
        Ficha ficha { i % 3 ? Destino::guardar : Destino::archivar, categorias[rng() % 5], std::nullopt, "" };
        if (i % 4 == 0)
            ficha.proyecto = "Boda de Ana";
        ficha.motivo = "Parece un documento de hace " + std::to_string(rng() % 400) + " días";
        const auto bytes = static_cast<std::int64_t>(rng());
        Asiento a = Catalogo::filaDeMovimiento("2026-01-01 03.00", ficha, "/home/ana/Escritorio/" + nombre,
                                               "/home/ana/Documentos/Plumeta/" + ficha.categoria + "/" + nombre, bytes,
                                               i % 3 ? "guardado" : "archivado");
        a.id = "00000000-0000-4000-8000-" + std::to_string(100000000000 + i);
        rows.push_back(std::move(a));
    }
    return rows;
}

void useCatalogue(std::size_t rows)
{
    Catalogo::urlPrueba = scratch() / ("catalogo-" + std::to_string(rows) + ".json");
    if (!fs::exists(*Catalogo::urlPrueba))
        Catalogo::escribe(filas(rows));
}

// Searches as the panel makes them while the user types: the file is unchanged between them, so
// only the first decodes it.
void BM_Busca(benchmark::State& state)
{
    useCatalogue(static_cast<std::size_t>(state.range(0)));
    Catalogo::busca("fotógrafo", 8);
    std::size_t found = 0;
    for (auto _ : state) {
        auto rows = Catalogo::busca("fotógrafo", 8);
        found = rows.size();
        benchmark::DoNotOptimize(rows);
    }
    state.counters["found"] = static_cast<double>(found);
}
BENCHMARK(BM_Busca)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond);

// The common word: the newest eight matches are near the end, so the walk stops early.
void BM_BuscaComun(benchmark::State& state)
{
    useCatalogue(static_cast<std::size_t>(state.range(0)));
    Catalogo::busca("factura", 8);
    for (auto _ : state)
        benchmark::DoNotOptimize(Catalogo::busca("factura", 8));
}
BENCHMARK(BM_BuscaComun)->Arg(100000)->Unit(benchmark::kMillisecond);

// The first search after this process appended a batch of 10 rows (an apply, then a search): the
// rows already in the file stay decoded and folded, only the new ones are folded.
void BM_BuscaTrasCambio(benchmark::State& state)
{
    Catalogo::urlPrueba = scratch() / ("catalogo-cambio-" + std::to_string(state.range(0)) + ".json");
    Catalogo::escribe(filas(static_cast<std::size_t>(state.range(0))));
    Catalogo::busca("fotógrafo", 8);
    auto batch = filas(10);
    for (auto _ : state) {
        state.PauseTiming();
        Catalogo::añade(batch);
        state.ResumeTiming();
        benchmark::DoNotOptimize(Catalogo::busca("fotógrafo", 8));
    }
}
BENCHMARK(BM_BuscaTrasCambio)->Arg(1000)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// A word that no row holds: the walk covers every row.
void BM_BuscaNada(benchmark::State& state)
{
    useCatalogue(static_cast<std::size_t>(state.range(0)));
    Catalogo::busca("zzz", 8);
    for (auto _ : state)
        benchmark::DoNotOptimize(Catalogo::busca("zzz", 8));
}
BENCHMARK(BM_BuscaNada)->Arg(100000)->Unit(benchmark::kMillisecond);

// Decoding the whole file: what the first read of a process, or the first read after another
// program changed the file, pays.
void BM_Decodifica(benchmark::State& state)
{
    useCatalogue(static_cast<std::size_t>(state.range(0)));
    std::ifstream in(*Catalogo::urlPrueba, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    for (auto _ : state)
        benchmark::DoNotOptimize(Catalogo::decodifica(text));
    state.counters["MB"] = static_cast<double>(text.size()) / 1e6;
}
BENCHMARK(BM_Decodifica)->Arg(100000)->Unit(benchmark::kMillisecond)->Iterations(3);

// Appending a batch of 10 rows to a catalogue of 100,000 that this process already read (warm).
// One append before the timed ones lets the disk finish the 47 MB just written, whose writeback
// the first sync would otherwise wait for.
void BM_Añade(benchmark::State& state)
{
    Catalogo::urlPrueba = scratch() / "catalogo-añade.json";
    Catalogo::escribe(filas(100000));
    auto batch = filas(10);
    Catalogo::añade(batch);
    for (auto _ : state)
        Catalogo::añade(batch);
}
BENCHMARK(BM_Añade)->Unit(benchmark::kMillisecond)->Iterations(20);

// The same after another program changed the file (here its time is touched), as a fresh process
// finds it: the file is decoded once before the rows go in.
void BM_AñadeTrasOtroProceso(benchmark::State& state)
{
    Catalogo::urlPrueba = scratch() / "catalogo-añade-fresco.json";
    Catalogo::escribe(filas(100000));
    auto batch = filas(10);
    for (auto _ : state) {
        state.PauseTiming();
        struct timespec times[2] = { { 0, UTIME_NOW }, { 0, UTIME_NOW } };
        ::utimensat(AT_FDCWD, Catalogo::urlPrueba->c_str(), times, 0);
        state.ResumeTiming();
        Catalogo::añade(batch);
    }
}
BENCHMARK(BM_AñadeTrasOtroProceso)->Unit(benchmark::kMillisecond)->Iterations(3);

// A fresh process appends 10 rows to the 100,000-row file the last one wrote, as the next clean
// does (Arg 1), beside the same process started to do nothing (Arg 0): the difference is what the
// first append of a process costs.
constexpr const char* childFlag = "--append-rows-and-exit";

void BM_AñadeProcesoNuevo(benchmark::State& state)
{
    const fs::path file = scratch() / "catalogo-proceso-nuevo.json";
    Catalogo::urlPrueba = file;
    Catalogo::escribe(filas(100000));
    const bool appends = state.range(0) != 0;
    for (auto _ : state) {
        auto child = runProcess(fs::read_symlink("/proc/self/exe"), { childFlag, appends ? file.string() : "" });
        if (!child.succeeded())
            state.SkipWithError("the child failed");
    }
    if (appends && Catalogo::lee().size() != 100000 + 10 * state.iterations())
        state.SkipWithError("rows went missing");
}
BENCHMARK(BM_AñadeProcesoNuevo)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_Aplica(benchmark::State& state)
{
    const auto count = static_cast<std::int64_t>(state.range(0));
    FileOps::historyEnabled = false;
    std::size_t round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        fs::path base = scratch() / ("aplica-" + std::to_string(round++));
        fs::path desk = base / "escritorio";
        fs::create_directories(desk);
        FileOps::guardadoRaizPrueba = base / "Documentos" / "Plumeta";
        FileOps::archivoRaizPrueba = base / "archivo";
        Catalogo::urlPrueba = base / "catalogo.json";
        std::vector<FileOps::Clasificado> items;
        for (std::int64_t i = 0; i < count; ++i) {
            std::string name = "fichero " + std::to_string(i % 100) + (i < 100 ? "" : " " + std::to_string(i)) + ".pdf";
            std::ofstream(desk / name) << "contenido " << i;
            Destino d = i % 2 ? Destino::guardar : Destino::archivar;
            std::optional<std::string> proyecto;
            if (i % 5 == 0)
                proyecto = "Boda de Ana";
            items.push_back({ FileOps::Target { i, desk / name, std::nullopt, { 0.0f, 0.0f } },
                              Ficha { d, i % 3 ? "Documentos" : "Facturas y bancos", proyecto, "banco de pruebas" } });
        }
        state.ResumeTiming();

        bool finished = false;
        FileOps::Outcome outcome;
        FileOps::aplica(std::move(items), desk, [&](FileOps::Outcome o, std::string) {
            outcome = std::move(o);
            finished = true;
        });
        dispatch::runMainUntil([&] { return finished; }, std::chrono::milliseconds(1));
        if (static_cast<std::int64_t>(outcome.done.size()) != count)
            state.SkipWithError("not every item was moved");

        state.PauseTiming();
        std::error_code ec;
        fs::remove_all(base, ec);
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * count);
}
BENCHMARK(BM_Aplica)->Arg(1000)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace

int main(int argc, char** argv)
{
    if (argc == 3 && std::string_view(argv[1]) == childFlag) {
        if (*argv[2] == 0)
            return 0;
        Catalogo::urlPrueba = argv[2];
        auto rows = filas(10);
        for (auto& row : rows)
            row.id += "-" + std::to_string(::getpid());
        return Catalogo::añade(rows) ? 1 : 0;
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    std::error_code ec;
    fs::remove_all(scratch(), ec);
    return 0;
}
