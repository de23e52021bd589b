// Renderer construction and its textures: the twelve pipelines, the sprite grid, the floor track,
// the logo pictures, the instance buffers, and the uploads of the wallpaper and the sprite arrays.

#include "Korvel/stage/Renderer.h"
#include "Korvel/platform/QtBitmap.h"
#include "Korvel/core/Resources.h"
#include "Korvel/platform/QtFiles.h"

#include <QFont>
#include <QFontMetricsF>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <fstream>
#include <sstream>

namespace korvel {

using namespace gpu;

namespace {

std::string readWhole(const std::filesystem::path& path)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        // errno is saved before the string building below can change it; if the stream left it at
        // 0, the message falls back to ENOENT.
        int err = errno;
        throw RendererError("Cannot read the shader source " + path.string() + ": " + std::strerror(err ? err : ENOENT));
    }
    std::ostringstream s;
    s << in.rdbuf();
    if (in.bad())
        throw RendererError("Cannot read the shader source " + path.string());
    return s.str();
}

// rotulo measures with this font and drawRotulo paints with it, so the measured width holds only
// while both go through here. The size is cut to whole pixels.
QFont rotuloFont(float pixelSize)
{
    QFont f = QGuiApplication::font();
    f.setPixelSize(static_cast<int>(pixelSize));
    f.setWeight(QFont::Bold);
    f.setLetterSpacing(QFont::AbsoluteSpacing, 2);
    f.setKerning(true);
    return f;
}

void drawRotulo(QPainter& p, const Renderer::Rotulo& r, float x, float top)
{
    p.setFont(rotuloFont(r.pixelSize));
    p.setPen(QColor(255, 255, 255));
    QFontMetricsF fm(p.font());
    // drawText places the baseline, so the ascent is added to turn the top edge into one.
    p.drawText(QPointF(double(x), double(top) + fm.ascent()), QString::fromStdString(r.text));
}

void requireGui()
{
    // The cast also gives null when there is no application at all or only a QCoreApplication, so
    // both cases throw here rather than fail later in the font code.
    if (!qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        throw RendererError("The renderer paints its logos with Qt and needs a QGuiApplication");
}

} // namespace

Renderer::Setup Renderer::Setup::standard()
{
    return Setup { resources::find("Shaders.glsl"), resources::find("logo-grupo-bravel.png"), 0 };
}

// The square is centred on the origin, from -0.5 to 0.5, with cells 1/14 wide. The inner vertices
// are what let a sprite bend; two plain triangles could only shear or stretch.
std::vector<Vec2> spriteGrid()
{
    constexpr int n = 14;
    std::vector<Vec2> v;
    v.reserve(n * n * 6);
    for (int r = 0; r < n; ++r) {
        float y0 = -0.5f + float(r) / float(n), y1 = y0 + 1.0f / float(n);
        for (int c = 0; c < n; ++c) {
            float x0 = -0.5f + float(c) / float(n), x1 = x0 + 1.0f / float(n);
            v.insert(v.end(), { { x0, y0 }, { x1, y0 }, { x0, y1 }, { x0, y1 }, { x1, y0 }, { x1, y1 } });
        }
    }
    return v;
}

// Builds everything in dependency order: the current context first, then the queue, pipelines,
// buffers and track, and last the logos and the first clearing of the track, which need what came
// before.
Renderer::Renderer(std::shared_ptr<Device> dev, Vec2 size, const Setup& setup)
    : device(std::move(dev)), sizePts(size), m_setup(setup)
{
    device->makeCurrent();
    queue = device->makeQueue();

    ShaderLibrary lib(readWhole(m_setup.shaders), m_setup.shaders.filename().string());

    // Stream 0 steps per vertex through the 8-byte grid points. Stream 1 steps per instance
    // through 80-byte records, read as five 16-byte rows, so a change to SpriteGPU must be matched
    // here; the 48-byte particle stream has three rows.
    const std::vector<VertexStream> spriteStreams { { 0, 0, 1, 8, false }, { 1, 1, 5, 80, true } };
    const std::vector<VertexStream> partStreams { { 0, 1, 3, 48, true } };
    // Each row holds the address of the member it fills, so one loop can build all the pipelines.
    struct Row {
        std::unique_ptr<Pipeline>* field;
        const char* name;
        const char* vs;
        const char* fs;
        PixelFormat format;
        std::uint8_t mask;
        Blend blend;
        const std::vector<VertexStream>* streams;
    };
    const std::vector<VertexStream> none;
    const Row rows[] = {
        { &pBg, "pBg", "bgVS", "bgFS", PixelFormat::bgra8, maskAll, Blend::off, &none },
        { &pSprite, "pSprite", "spriteVS", "spriteFS", PixelFormat::bgra8, maskAll, Blend::premultiplied, &spriteStreams },
        { &pShadowSprite, "pShadowSprite", "spriteShadowVS", "spriteShadowFS", PixelFormat::bgra8, maskAll,
          Blend::premultiplied, &spriteStreams },
        { &pPart, "pPart", "partVS", "partFS", PixelFormat::bgra8, maskAll, Blend::premultiplied, &partStreams },
        { &pRobot, "pRobot", "robotVS", "robotFS", PixelFormat::bgra8, maskAll, Blend::premultiplied, &none },
        { &pBrush, "pBrush", "brushVS", "brushFS", PixelFormat::bgra8, maskAll, Blend::premultiplied, &none },
        { &pShadow, "pShadow", "shadowVS", "shadowFS", PixelFormat::bgra8, maskAll, Blend::premultiplied, &none },
        { &pDock, "pDock", "dockVS", "dockFS", PixelFormat::bgra8, maskAll, Blend::premultiplied, &none },
        { &pLidar, "pLidar", "lidarVS", "lidarFS", PixelFormat::bgra8, maskAll, Blend::premultiplied, &none },
        { &pCat, "pCat", "catVS", "catFS", PixelFormat::bgra8, maskAll, Blend::premultiplied, &none },
        { &pStamp, "pStamp", "stampVS", "stampFS", PixelFormat::rgba8, maskAll, Blend::off, &none },
        { &pFade, "pFade", "fadeVS", "fadeFS", PixelFormat::rgba8, maskRed, Blend::reverseSubtract, &none },
    };
    for (const Row& r : rows)
        *r.field = lib.makePipeline(PipelineDesc { r.name, r.vs, r.fs, r.format, r.mask, r.blend, *r.streams });

    std::vector<Vec2> grid = spriteGrid();
    gridCount = static_cast<int>(grid.size());
    gridBuf = device->makeBuffer(grid.size() * sizeof(Vec2), "grid");
    gridBuf->write(0, grid.data(), grid.size() * sizeof(Vec2));

    // The track has one texel per stage point, not per device pixel, and is at least 1 by 1 even
    // for an empty view.
    track = device->makeTexture2D(std::max(1, int(sizePts.x)), std::max(1, int(sizePts.y)), PixelFormat::rgba8, "track");

    // One set per frame in flight: 4096 * 80 = 327680 bytes of sprites and 2600 * 48 = 124800
    // bytes of particles each.
    for (std::size_t i = 0; i < 3; ++i) {
        spriteBufs[i] = device->makeBuffer(std::size_t(maxSprites) * sizeof(SpriteGPU), "sprites" + std::to_string(i));
        partBufs[i] = device->makeBuffer(std::size_t(maxParticles) * sizeof(ParticleGPU), "particles" + std::to_string(i));
    }

    requireGui();
    logoTex = makeLogo();
    logoApiladoTex = makeLogoApilado();
    clearTrack();
}

// The members are destroyed after this body, and their GL objects must be freed with their own
// context current.
Renderer::~Renderer()
{
    if (device)
        device->makeCurrent();
}

std::unique_ptr<Texture> Renderer::texture(const Bitmap& image)
{
    device->makeCurrent();
    auto t = device->makeTexture2D(image.width(), image.height(), PixelFormat::bgra8, "picture");
    t->uploadBGRA(0, image.data(), static_cast<std::size_t>(image.bytesPerRow()));
    return t;
}

// With 600 pictures and a limit of 256 the chunks hold 256, 256 and 88 slices, and chunkFor(300)
// picks the second. An empty list returns an empty set, which drawSpriteBatch skips.
TextureSet Renderer::arrayTexture(const std::vector<Bitmap>& images, bool mipmapped)
{
    TextureSet set;
    if (images.empty())
        return set;
    device->makeCurrent();
    int w = images.front().width(), h = images.front().height();
    // A full chain halves the longer side down to 1: 128 pixels need 8 levels, 300 need 9.
    int levels = mipmapped ? int(std::floor(std::log2(double(std::max(w, h))))) + 1 : 1;
    // The setup can lower the device's limit but never raise it.
    int limit = m_setup.maxArrayLayers > 0 ? std::min(m_setup.maxArrayLayers, device->maxArrayLayers())
                                           : device->maxArrayLayers();
    set.count = static_cast<int>(images.size());
    set.perChunk = limit;
    for (int first = 0; first < set.count; first += limit) {
        int n = std::min(limit, set.count - first);
        // first goes along with the chunk because the sprite records keep the run-wide slice, 300
        // rather than 44.
        auto tex = device->makeTextureArray(w, h, n, levels, PixelFormat::bgra8, "sprites@" + std::to_string(first), first);
        for (int i = 0; i < n; ++i) {
            const Bitmap& img = images[std::size_t(first + i)];
            if (img.width() == w && img.height() == h) {
                tex->uploadBGRA(i, img.data(), std::size_t(img.bytesPerRow()));
            } else {
                // A picture of another size is stretched to w by h without keeping its
                // proportions. An empty one still uploads a transparent layer, so the slices after
                // it keep their numbers.
                QImage canvas(w, h, QImage::Format_ARGB32_Premultiplied);
                canvas.fill(Qt::transparent);
                if (!img.isEmpty()) {
                    QPainter p(&canvas);
                    p.setRenderHint(QPainter::SmoothPixmapTransform);
                    p.drawImage(QRectF(0, 0, w, h), QtBitmap::view(img));
                }
                tex->uploadBGRA(i, canvas.constBits(), std::size_t(canvas.bytesPerLine()));
            }
        }
        if (mipmapped)
            tex->generateMipmaps();
        set.chunks.push_back(std::move(tex));
    }
    if (mipmapped) {
        // This command buffer carries no commands; waiting for it holds the return back until the
        // work submitted before it is done.
        auto cb = queue->commandBuffer();
        cb->commit();
        cb->waitUntilCompleted();
    }
    return set;
}

// A sprite's position here becomes its slice, so the list must follow Item::index; any other order
// would put the wrong picture on an item.
void Renderer::setSprites(const std::vector<SpriteFactory::Sprite>& sprites)
{
    std::vector<Bitmap> icons, labels;
    icons.reserve(sprites.size());
    labels.reserve(sprites.size());
    for (const auto& s : sprites) {
        icons.push_back(s.icon);
        labels.push_back(s.label);
    }
    iconTex = arrayTexture(icons, true);
    labelTex = arrayTexture(labels, true);
}

// Measures again after every step, since the width does not scale exactly with the size. From 120
// it tries 118, 116 and so on; at 30 it stops even if the word is still too wide, so the caller
// may get a width above ancho.
Renderer::Rotulo Renderer::rotulo(float ancho, float maximo)
{
    Rotulo r { "plumeta", maximo, 0, 0 };
    auto measure = [&] {
        QFontMetricsF fm(rotuloFont(r.pixelSize));
        r.width = static_cast<float>(fm.horizontalAdvance(QString::fromStdString(r.text)));
        r.height = static_cast<float>(fm.height());
    };
    measure();
    while (r.width > ancho && r.pixelSize > 30) {
        r.pixelSize -= 2;
        measure();
    }
    return r;
}

Bitmap Renderer::logoBitmap()
{
    QImage img(512, 180, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        // The inner block ends the painter before the image is converted, so all the painting has
        // reached it by then.
        QPainter p(&img);
        p.setRenderHint(QPainter::TextAntialiasing);
        // The limit of 488 on a 512-pixel canvas leaves at least 12 pixels free on each side when
        // the word fits.
        Rotulo r = rotulo(488, 120);
        drawRotulo(p, r, (512 - r.width) / 2, (180 - r.height) / 2);
    }
    return QtBitmap::fromImage(img);
}

Bitmap Renderer::logoApiladoBitmap() const
{
    QImage img(512, 400, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.setRenderHint(QPainter::TextAntialiasing);
        QImage logo;
        // A logo that cannot be opened or decoded is no error: the image stays null and only the
        // word is painted.
        if (auto device = QtFiles::openForReading(m_setup.logo))
            logo.load(device.get(), nullptr);
        // The picture sits 158 pixels above the bottom edge, 250 pixels square, so its top 8 rows
        // fall outside the 400-pixel canvas.
        if (!logo.isNull())
            p.drawImage(QRectF(131, 400 - 158 - 250, 250, 250), logo);
        Rotulo r = rotulo(472, 104);
        // Placed from the bottom edge: the word's box ends 18 pixels above it, whatever size
        // rotulo settled on.
        drawRotulo(p, r, (512 - r.width) / 2, 400 - 18 - r.height);
    }
    return QtBitmap::fromImage(img);
}

std::unique_ptr<Texture> Renderer::makeLogo() { return texture(logoBitmap()); }
std::unique_ptr<Texture> Renderer::makeLogoApilado() { return texture(logoApiladoBitmap()); }

} // namespace korvel
