#pragma once
// Rows shared by the catalogue and page tests: one of each kind, with the awkward texts that the
// file format and the page must carry unchanged (slashes, quotes, a backslash, a control character,
// markup, accents, an emoji).

#include "Korvel/fileops/Catalogo.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <vector>

namespace korvel::testing {

inline std::filesystem::path golden(const char* name)
{
    // From the source tree's absolute path: a compiler cache may make __FILE__ relative.
    return std::filesystem::path(PLUMETA_FIXTURES_DIR).parent_path() / "fileops" / "golden" / name;
}

// Compares with a golden file. With PLUMETA_WRITE_GOLDEN=1 a differing text is also written beside
// it as "<name>.actual", for review.
inline void expectGolden(const std::string& text, const char* name)
{
    std::string expected = readTestFile(golden(name));
    EXPECT_EQ(text, expected) << name;
    if (text != expected && std::getenv("PLUMETA_WRITE_GOLDEN"))
        writeTestFile(golden(name).string() + ".actual", text);
}

// A plain row of a keep move, for tests that need rows, not their texts: its id follows from its name.
inline Asiento fila(const std::string& nombre, const std::string& tanda = "2026-01-01 03.00",
                    const std::string& origen = "/d/x")
{
    Asiento a = Catalogo::filaDeMovimiento(tanda, Ficha { Destino::guardar, "Documentos", {}, "motivo" }, origen,
                                           "/Documentos/Plumeta/Documentos/" + nombre, 0, "guardado");
    a.id = "id-" + nombre;
    return a;
}

inline std::vector<Asiento> filasDeMuestra()
{
    Asiento guardado;
    guardado.id = "6F9619FF-8B86-D011-B42D-00C04FC964FF";
    guardado.tanda = "2026-01-01 03.00";
    guardado.nombre = "Factura fotógrafo boda.pdf";
    guardado.origen = "/home/ana/Escritorio/Factura fotógrafo boda.pdf";
    guardado.destino = "guardar";
    guardado.categoria = "Facturas y bancos";
    guardado.proyecto = "Boda de Ana";
    guardado.motivo = "Parece una factura";
    guardado.bytes = 1234567;
    guardado.ruta = "/home/ana/Documentos/Plumeta/Facturas y bancos/Boda de Ana/Factura fotógrafo boda.pdf";
    guardado.estado = "guardado";

    Asiento archivado;
    archivado.id = "0E984725-C51C-4BF4-9960-E1C80E27ABA0";
    archivado.tanda = "2026-01-01 03.00";
    archivado.nombre = "ScreenRecording vieja 2.mov";
    archivado.origen = "/home/ana/Escritorio/ScreenRecording vieja.mov";
    archivado.destino = "archivar";
    archivado.categoria = "Capturas";
    archivado.motivo = "Grabación de hace 60 días";
    archivado.bytes = 0;
    archivado.ruta = "/media/disco/Archivo/Capturas/ScreenRecording vieja 2.mov";
    archivado.estado = "archivado";

    Asiento papelera;
    papelera.id = "A1B2C3D4-0000-4000-8000-000000000001";
    papelera.tanda = "2026-02-14 18.45";
    papelera.nombre = "<script>alert(\"x\")</script> & \\ copia\t1 🗑.txt";
    papelera.origen = "/home/ana/Escritorio/<script>.txt";
    papelera.destino = "basura";
    papelera.categoria = "Otros";
    papelera.motivo = "Copia exacta de «nota.txt»\u0001";
    papelera.bytes = 1;
    papelera.estado = "papelera";

    Asiento raro;
    raro.id = "x";
    raro.tanda = "2026-03-01 09.05";
    raro.nombre = "sin destino conocido";
    raro.origen = "/antes";
    raro.destino = "otro";
    raro.categoria = "Carpetas";
    raro.motivo = "";
    raro.bytes = 9876543210;
    raro.ruta = "/home/ana/Documentos/Plumeta/Carpetas/sin destino conocido";
    raro.estado = "guardado";

    return { guardado, archivado, papelera, raro };
}

} // namespace korvel::testing
