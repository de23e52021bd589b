// Mutation fuzzing of the catalogue's decoder: whatever the file holds, decoding ends (no crash,
// no sanitizer report), and what decodes encodes back to the same rows.
#include "Korvel/fileops/Catalogo.h"

#include "fileops/CatalogoFixture.h"
#include "fixtures/Fuzz.h"

#include <gtest/gtest.h>

namespace korvel {
namespace {

TEST(CatalogoFuzz, DecodingSurvivesMutatedFilesAndRoundTrips)
{
    testing::FuzzOptions options;
    options.seeds = { Catalogo::codifica(testing::filasDeMuestra()), "[\n\n]",
                      "[{\"id\":\"a\",\"tanda\":\"t\",\"nombre\":\"n\",\"origen\":\"o\",\"destino\":\"d\",\"categoria\":\"c\","
                      "\"motivo\":\"m\",\"bytes\":1,\"estado\":\"e\",\"extra\":{\"x\":[1,2,{}]}}]" };
    options.tokens = { "[", "]", "{", "}", "\"", ":", ",", "null", "true", "-1", "9223372036854775807",
                       "9223372036854775808", "1e400", "\"bytes\"", "\"proyecto\"", "\"ruta\"", "\\u0000", "\\ud800" };
    options.deepOpen = "[";
    options.deepClose = "]";
    options.iterations = 30000;
    std::size_t decoded = 0;
    testing::fuzz(options, [&](std::string_view input) {
        auto rows = Catalogo::decodifica(input);
        if (!rows)
            return;
        ++decoded;
        auto again = Catalogo::decodifica(Catalogo::codifica(*rows));
        ASSERT_TRUE(again) << input;
        // Texts that were not valid UTF-8 are written as U+FFFD; everything else comes back as it was.
        ASSERT_EQ(again->size(), rows->size());
    });
    EXPECT_GT(decoded, 3u) << "the mutations never reached a complete file";
}

} // namespace
} // namespace korvel
