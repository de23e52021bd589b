#pragma once
// The two folder roots that classified items go to: the keep folder receives the items whose
// destination is "guardar", the archive folder those whose destination is "archivar". The apply
// files items below them in a folder per category and, inside it, per project; the catalogue names
// them in its location texts and writes its page into the keep folder.
//
// Both getters are computed on every read and never create, check, resolve or cache a folder, so a
// folder chosen in the panel applies to the next apply and the next location text at once. A chosen
// archive folder that has gone (an unplugged disk) is still returned; the apply then refuses its
// archive moves rather than filing them somewhere else.
//
// The *Prueba overrides start empty and are set only by the archive self test, once, before any
// work runs; nothing else writes them.

#include <filesystem>
#include <optional>
#include <string>

namespace korvel::FileOps {

// Test override of the keep folder.
extern std::optional<std::filesystem::path> guardadoRaizPrueba;
// Test override of the archive folder.
extern std::optional<std::filesystem::path> archivoRaizPrueba;

// The user-defaults key of the archive folder the user chose (an absolute path). Only the shell's
// folder chooser writes it.
inline constexpr const char* carpetaArchivoKey = "carpetaArchivo";

// The user's Documents folder: XDG_DOCUMENTS_DIR of the XDG user dirs, else "Documents" in HOME.
std::filesystem::path documentsFolder();

// The keep folder: guardadoRaizPrueba when set, else "Plumeta" in the user's Documents folder.
std::filesystem::path guardadoRaiz();

// The archive folder: archivoRaizPrueba when set, else the "carpetaArchivo" setting when present
// and not empty (as a folder path, trailing slashes dropped), else "Archivo" in the keep folder.
std::filesystem::path archivoRaiz();

// Whether the user chose an archive folder: the "carpetaArchivo" setting is present and not empty.
bool archivoElegido();

} // namespace korvel::FileOps
