// Building the renderer: what it makes, and the readable errors of a broken shader source.

#include "support/StageSupport.h"

#include "Korvel/stage/Renderer.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace korvel;
using namespace korvel::stagetest;

namespace {

// The text of the shader file the renderer normally loads. The broken variants are cut from it, so
// that a single fault is the only difference from a source that builds.
std::string realSource()
{
    std::ifstream in(Renderer::Setup::standard().shaders);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// One way to break the shader source. make is a plain function pointer, so the lambdas of the
// table must not capture anything; whatever they need comes from dir.
struct BrokenCase {
    const char* name;
    // Produces the shader file in `dir` (or none) and returns its path.
    std::filesystem::path (*make)(const std::filesystem::path& dir);
    // Each of these must occur somewhere in the error's text; their order is not checked.
    std::vector<std::string> messageHas;
};

// The temporary stream is closed at the end of its statement, so the text is on disk before the
// path is returned. An existing file is overwritten.
std::filesystem::path writeFile(const std::filesystem::path& dir, const std::string& text)
{
    std::filesystem::path p = dir / "Shaders.glsl";
    std::ofstream(p) << text;
    return p;
}

// Cuts one section, from its marker up to the next "//! " or, for the last section, to the end of
// the text. The marker must be present: otherwise at is npos and erase throws std::out_of_range.
std::string without(std::string s, const std::string& marker)
{
    auto at = s.find(marker);
    auto next = s.find("//! ", at + marker.size());
    s.erase(at, next - at);
    return s;
}

// The three faults come at different stages: the file cannot be opened, a pipeline asks for a
// function the source lacks, and a function is there but is not valid GLSL. In the first, the
// directory "absent" is never created.
const BrokenCase brokenCases[] = {
    { "NoShaderFile", [](const std::filesystem::path& d) { return d / "absent" / "Shaders.glsl"; },
      { "Cannot read the shader source", "absent/Shaders.glsl", "No such file or directory" } },
    { "MissingFunction",
      [](const std::filesystem::path& d) { return writeFile(d, without(realSource(), "//! fragment dockFS")); },
      { "no fragment function \"dockFS\"", "pDock" } },
    { "CompileError",
      [](const std::filesystem::path& d) {
          std::string s = realSource();
          auto at = s.find("//! fragment lidarFS");
          // The bad line goes just after the marker's line feed, inside lidarFS. Put before the
          // marker it would belong to the previous section, and the error would name another
          // function.
          s.insert(s.find('\n', at) + 1, "this is not glsl;\n");
          return writeFile(d, s);
      },
      { "function \"lidarFS\" does not compile", "error" } },
};

class BrokenShaders : public testing::TestWithParam<BrokenCase> {};

TEST_P(BrokenShaders, ConstructionThrowsAReadableError)
{
    ensureGui();
    // The process id in the name keeps test processes running at the same time out of each other's
    // files.
    std::filesystem::path dir = std::filesystem::temp_directory_path() / ("plumeta-shaders-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    Renderer::Setup setup = Renderer::Setup::standard();
    setup.shaders = GetParam().make(dir);
    try {
        // Only RendererError is caught; an exception of another type leaves the test body and
        // fails the test.
        Renderer r(device(), { 320, 200 }, setup);
        FAIL() << "construction succeeded";
    } catch (const RendererError& e) {
        std::string m = e.what();
        for (const auto& part : GetParam().messageHas)
            EXPECT_NE(m.find(part), std::string::npos) << "missing \"" << part << "\" in: " << m;
    }
    std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Cases, BrokenShaders, testing::ValuesIn(brokenCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Renderer, BuildsEveryResource)
{
    auto r = makeRenderer({ 1600.5f, 900.5f });
    for (auto* p : { &r->pBg, &r->pSprite, &r->pShadowSprite, &r->pPart, &r->pRobot, &r->pBrush, &r->pShadow, &r->pDock,
                     &r->pLidar, &r->pCat, &r->pStamp, &r->pFade })
        EXPECT_TRUE(*p);
    // 14 × 14 cells with two triangles each make 196 × 6 = 1176 vertices. At two floats, 8 bytes,
    // a vertex, that is 9408 bytes.
    EXPECT_EQ(r->gridCount, 1176);
    EXPECT_EQ(r->gridBuf->size(), 9408u);
    // Half points are dropped on each axis.
    EXPECT_EQ(r->track->width(), 1600);
    EXPECT_EQ(r->track->height(), 900);
    EXPECT_EQ(r->track->format(), gpu::PixelFormat::rgba8);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(r->spriteBufs[std::size_t(i)]->size(), 327680u);
        EXPECT_EQ(r->partBufs[std::size_t(i)]->size(), 124800u);
    }
    EXPECT_EQ(r->logoTex->width(), 512);
    EXPECT_EQ(r->logoTex->height(), 180);
    EXPECT_EQ(r->logoApiladoTex->height(), 400);
    // Fading takes away from red only, while stamping replaces what is there. With other states in
    // these pipelines the pictures would go wrong without any error at construction.
    EXPECT_EQ(r->pFade->desc().writeMask, gpu::maskRed);
    EXPECT_EQ(r->pFade->desc().blend, gpu::Blend::reverseSubtract);
    EXPECT_EQ(r->pStamp->desc().blend, gpu::Blend::off);
    EXPECT_EQ(r->pSprite->desc().blend, gpu::Blend::premultiplied);
}

TEST(Renderer, GridCellsRunRowsOuterColumnsInner)
{
    std::vector<Vec2> g = spriteGrid();
    // ASSERT rather than EXPECT, because the indexes below would read past the end of a shorter
    // vector.
    ASSERT_EQ(g.size(), 1176u);
    EXPECT_EQ(g[0], Vec2(-0.5f, -0.5f));
    EXPECT_EQ(g[1], Vec2(-0.5f + 1.0f / 14, -0.5f));
    // The first triangle is corner, right neighbour, then the corner one row on; x is the inner
    // step, so six vertices later the next cell differs in x only.
    EXPECT_EQ(g[2], Vec2(-0.5f, -0.5f + 1.0f / 14));
    EXPECT_EQ(g[6], Vec2(-0.5f + 1.0f / 14, -0.5f)); // the next cell along the row
    // Compared with a tolerance, since steps of 1/14 need not add up to exactly 0.5 in floats.
    EXPECT_NEAR(g.back().x, 0.5f, 1e-6f);
    EXPECT_NEAR(g.back().y, 0.5f, 1e-6f);
}

TEST(Renderer, WordShrinksToFitAndNeverBelowThirty)
{
    ensureGui();
    Renderer::Rotulo wide = Renderer::rotulo(488, 120);
    EXPECT_LE(wide.width, 488);
    EXPECT_LE(wide.pixelSize, 120);
    // The lower limit wins over the width: with 10 pixels of room and a size of 104 asked for, the
    // size stops at 30 even if the word is then too wide.
    Renderer::Rotulo tiny = Renderer::rotulo(10, 104);
    EXPECT_EQ(tiny.pixelSize, 30);
    EXPECT_EQ(tiny.text, "plumeta");
}

TEST(Renderer, StackedLogoWithoutPictureHoldsOnlyTheWordNearItsBottom)
{
    auto setup = Renderer::Setup::standard();
    // A missing picture file is not an error: the renderer is still built, and the stacked logo
    // holds the word alone.
    setup.logo = "/nonexistent/logo.png";
    auto r = makeRenderer({ 320, 200 }, setup);
    Bitmap b = r->logoApiladoBitmap();
    // The first and last rows with any visible pixel. Both stay −1 on an empty bitmap, which the
    // ASSERT after the loop turns into a failure.
    int topInk = -1, bottomInk = -1;
    for (int y = 0; y < b.height(); ++y)
        for (int x = 0; x < b.width(); ++x)
            if (b.pixel(x, y).a > 0) {
                if (topInk < 0)
                    topInk = y;
                bottomInk = y;
            }
    ASSERT_GE(topInk, 0);
    EXPECT_GT(topInk, 250);          // nothing in the picture's place
    EXPECT_LE(bottomInk, 400 - 18);  // the word stands on the line 18 pixels above the bottom
    // With the company picture, the upper part is painted too.
    auto withLogo = makeRenderer({ 320, 200 });
    Bitmap full = withLogo->logoApiladoBitmap();
    EXPECT_GT(full.pixel(256, 100).a, 0);
}

} // namespace
