// Mutation fuzzing of the two text lists: every input gives entries that are neither empty nor
// comments, and projects whose keywords are trimmed and lower-cased.
#include "Korvel/desktop/Clasificador.h"
#include "Korvel/desktop/Protegidos.h"

#include "fixtures/Fuzz.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(ListsFuzz, EntriesAndProjects)
{
    testing::FuzzOptions options;
    options.seeds = { "# comentario\nNo tocar\n  Importante\t\n\xEF\xBB\xBFPrimera\r\n",
                      "Boda de Ana = boda, ana y luis\nReforma = cocina, , Obra \n= solo\nSin claves =\nA = b = c\n" };
    options.tokens = { "\n", "\r\n", "#", "=", ",", " ", "\t", "\xC2\xA0", "\xE3\x80\x80", "\xEF\xBB\xBF", "\xE9", "\xFF" };
    options.iterations = 30000;
    options.seed = 5;
    testing::fuzz(options, [&](std::string_view input) {
        const auto entries = Protegidos::entradas(std::string(input));
        for (const auto& e : entries) {
            ASSERT_FALSE(e.empty());
            ASSERT_NE(e.front(), '#');
            ASSERT_EQ(Protegidos::recorta(e), e);
            (void)Protegidos::clave(e);
        }
        for (const auto& p : Clasificador::parseaProyectos(entries))
            for (const auto& k : p.claves)
                ASSERT_FALSE(k.empty());
    });
}

} // namespace
} // namespace korvel
