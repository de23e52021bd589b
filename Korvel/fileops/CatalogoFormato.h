#pragma once
// The catalogue file read in the one form that codifica writes: "[\n", rows of two-space
// indentation with their keys in sorted order, ",\n" between rows, "\n]". Reading that form takes
// one pass over the bytes with no parser in between; any other JSON (a file written by another
// program, edited by hand) is left to the general reader, which gives the same rows.
//
// A row is appended in place (see Catalogo.cpp): its bytes are written over the closing "\n]" of
// the file. Cut at any byte of that write (a kill, a full disk, a crash), the file is the old rows
// followed by the start of the new ones; this reader recognises that form ("cortada") and gives
// every complete row, so no row that was there before is lost. The same holds when the closing
// "\n]" is still there with new bytes after it (a crash that kept the new pages but not the old one).

#include "Korvel/fileops/Catalogo.h"

#include <string_view>
#include <vector>

namespace korvel::Catalogo::formato {

enum class Forma {
    exacta,  // the whole text is what codifica writes for these rows
    cortada, // the rows of an append cut short: every complete row, the rest dropped
    otra,    // not this form: for the general reader
};

struct Leido {
    Forma forma = Forma::otra;
    std::vector<Asiento> rows;
};

Leido lee(std::string_view text);

} // namespace korvel::Catalogo::formato
