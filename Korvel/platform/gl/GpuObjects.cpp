// Textures, buffers and the device's limits. Every texture is RGBA8 inside GL; BGRA is the byte
// order of uploads and read-backs, which GL converts on the way in and out.

#include "Korvel/platform/gl/Gpu.h"

#include <epoxy/gl.h>

#include <algorithm>
#include <cstring>

namespace korvel::gpu {

// The limits are read once here, with the context current, and the texture factories check sizes
// against them. The preset values survive if a query writes nothing, and both limits are kept at 1
// or more.
Device::Device(std::shared_ptr<GlContext> context) : m_context(std::move(context))
{
    m_context->makeCurrent();
    GLint layers = 256, size = 4096;
    glGetIntegerv(GL_MAX_ARRAY_TEXTURE_LAYERS, &layers);
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &size);
    m_maxLayers = std::max(1, static_cast<int>(layers));
    m_maxTextureSize = std::max(1, static_cast<int>(size));
}

Device::~Device() = default;

namespace {

GLenum glTarget(Texture::Type t) { return t == Texture::Type::tex2D ? GL_TEXTURE_2D : GL_TEXTURE_2D_ARRAY; }

// Works on the texture bound to `target`, so the caller binds it first.
void setSampling(GLenum target, int levels)
{
    // A mipmap filter on a texture with one level would ask for levels that do not exist, so it is
    // chosen only above one.
    glTexParameteri(target, GL_TEXTURE_MIN_FILTER, levels > 1 ? GL_LINEAR_MIPMAP_LINEAR : GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(target, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexParameteri(target, GL_TEXTURE_BASE_LEVEL, 0);
    // The highest level is a zero-based index: 5 levels give 4, a single level gives 0. GL's
    // default of 1000 would make a texture without a full chain incomplete.
    glTexParameteri(target, GL_TEXTURE_MAX_LEVEL, levels - 1);
}

} // namespace

std::unique_ptr<Texture> Device::makeTexture2D(int width, int height, PixelFormat format, std::string label)
{
    makeCurrent();
    // Checked before any GL object is made, so the throw leaves nothing to clean up. The label is
    // moved away only after this point, since the message needs it.
    if (width < 1 || height < 1 || width > m_maxTextureSize || height > m_maxTextureSize)
        throw GpuError("A texture of " + std::to_string(width) + " × " + std::to_string(height) +
                       " pixels does not fit this GPU (" + label + ")");
    std::unique_ptr<Texture> t(new Texture);
    t->m_type = Texture::Type::tex2D;
    t->m_width = width;
    t->m_height = height;
    t->m_format = format;
    t->m_label = std::move(label);
    glGenTextures(1, &t->m_name);
    glBindTexture(GL_TEXTURE_2D, t->m_name);
    // Null data reserves storage with undefined contents, so the texture must be uploaded to or
    // drawn before it is read. The storage is RGBA8 whatever `format` says; that value is only
    // recorded.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    setSampling(GL_TEXTURE_2D, 1);
    return t;
}

// Allocates every mip level up front for all slices. uploadBGRA() fills level 0 slice by slice,
// and generateMipmaps() derives the rest.
std::unique_ptr<Texture> Device::makeTextureArray(int width, int height, int layers, int mipLevels,
                                                  PixelFormat format, std::string label, int firstSlice)
{
    makeCurrent();
    if (width < 1 || height < 1 || layers < 1 || layers > m_maxLayers || width > m_maxTextureSize ||
        height > m_maxTextureSize)
        throw GpuError("An array texture of " + std::to_string(layers) + " slices of " + std::to_string(width) +
                       " × " + std::to_string(height) + " pixels does not fit this GPU (" + label + ")");
    std::unique_ptr<Texture> t(new Texture);
    t->m_type = Texture::Type::tex2DArray;
    t->m_width = width;
    t->m_height = height;
    t->m_layers = layers;
    // Zero or a negative count is taken as one level.
    t->m_levels = std::max(1, mipLevels);
    t->m_format = format;
    t->m_firstSlice = firstSlice;
    t->m_label = std::move(label);
    glGenTextures(1, &t->m_name);
    glBindTexture(GL_TEXTURE_2D_ARRAY, t->m_name);
    // Each level halves width and height but not the slice count, and no side drops below 1: 256 ×
    // 64 is 32 × 8 at level 3 and 2 × 1 at level 7.
    for (int l = 0; l < t->m_levels; ++l)
        glTexImage3D(GL_TEXTURE_2D_ARRAY, l, GL_RGBA8, std::max(1, width >> l), std::max(1, height >> l), layers, 0,
                     GL_BGRA, GL_UNSIGNED_BYTE, nullptr);
    setSampling(GL_TEXTURE_2D_ARRAY, t->m_levels);
    return t;
}

Texture::~Texture()
{
    // A window's framebuffer belongs to its owner and is left alone. A wrapped window also has no
    // texture name, so nothing is deleted for it.
    if (m_fbo && !m_window)
        glDeleteFramebuffers(1, &m_fbo);
    if (m_name)
        glDeleteTextures(1, &m_name);
}

unsigned Texture::framebuffer() const
{
    // Must come before the test below: a window's framebuffer may be 0, which would otherwise read
    // as not made yet.
    if (m_window)
        return m_fbo;
    if (!m_fbo) {
        glGenFramebuffers(1, &m_fbo);
        // The new framebuffer is left bound, so callers bind the returned name themselves and do
        // not rely on this having happened.
        glBindFramebuffer(GL_FRAMEBUFFER, m_fbo);
        if (m_type == Type::tex2D)
            glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_name, 0);
        else
            glFramebufferTextureLayer(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, m_name, 0, 0);
    }
    return m_fbo;
}

// Replaces the whole of one slice; for a 2D texture `layer` is not used. Mip levels above 0 keep
// their old contents until generateMipmaps() runs.
void Texture::uploadBGRA(int layer, const std::uint8_t* bytes, std::size_t stride)
{
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    // GL counts the row length in pixels, so the stride must be a multiple of 4. A stride of 1040
    // bytes gives 260 pixels, and for a picture 256 wide the last 4 of each row are skipped.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, static_cast<GLint>(stride / 4));
    if (m_type == Type::tex2D) {
        glBindTexture(GL_TEXTURE_2D, m_name);
        glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m_width, m_height, GL_BGRA, GL_UNSIGNED_BYTE, bytes);
    } else {
        glBindTexture(GL_TEXTURE_2D_ARRAY, m_name);
        glTexSubImage3D(GL_TEXTURE_2D_ARRAY, 0, 0, 0, layer, m_width, m_height, 1, GL_BGRA, GL_UNSIGNED_BYTE, bytes);
    }
    // Pixel-store state belongs to the context, so a left-over row length would skew the next
    // upload that does not set its own.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
}

// Builds the levels from the current level 0, so it belongs after the last slice has been
// uploaded. With one level there is nothing to build.
void Texture::generateMipmaps()
{
    if (m_levels < 2)
        return;
    GLenum target = glTarget(m_type);
    glBindTexture(target, m_name);
    glGenerateMipmap(target);
}

std::vector<std::uint8_t> Texture::readBGRA() const { return readBGRA(0, 0); }

// Attaches the chosen slice and level to a temporary framebuffer and reads its pixels, leaving the
// texture's own render framebuffer out of it. A wrapped window gives an empty vector.
std::vector<std::uint8_t> Texture::readBGRA(int layer, int level) const
{
    if (m_window)
        return {};
    // The same halving as at allocation: a width of 100 is 25 at level 2.
    int w = std::max(1, m_width >> level), h = std::max(1, m_height >> level);
    GLuint fbo = 0;
    glGenFramebuffers(1, &fbo);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
    if (m_type == Type::tex2D)
        glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, m_name, level);
    else
        glFramebufferTextureLayer(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, m_name, level, layer);
    // The cast makes the product a size_t; 32768 × 32768 × 4 bytes would overflow an int.
    std::vector<std::uint8_t> out(std::size_t(w) * h * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    // Row 0 of every texture is the top of its picture (see the orientation note in Gpu.h), and
    // glReadPixels returns row 0 first.
    glReadPixels(0, 0, w, h, GL_BGRA, GL_UNSIGNED_BYTE, out.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glDeleteFramebuffers(1, &fbo);
    return out;
}

Buffer::~Buffer()
{
    if (m_name)
        glDeleteBuffers(1, &m_name);
}

// Updates the CPU copy and the GPU copy together, so contents() shows what draws will read. A
// write that would run past the end is dropped whole, not cut short.
void Buffer::write(std::size_t offset, const void* data, std::size_t length)
{
    if (length == 0 || offset + length > m_bytes.size())
        return;
    std::memcpy(m_bytes.data() + offset, data, length);
    glBindBuffer(GL_ARRAY_BUFFER, m_name);
    glBufferSubData(GL_ARRAY_BUFFER, static_cast<GLintptr>(offset), static_cast<GLsizeiptr>(length), data);
}

// Leaves the texture name at 0 because there is no texture behind it, only a framebuffer to draw
// into. Width and height become the pass's viewport and are not checked here.
std::unique_ptr<Texture> Device::wrapWindowFramebuffer(unsigned framebuffer, int width, int height, std::string label)
{
    std::unique_ptr<Texture> t(new Texture);
    t->m_width = width;
    t->m_height = height;
    t->m_fbo = framebuffer;
    t->m_window = true;
    t->m_label = std::move(label);
    return t;
}

namespace {
class AdoptedContext final : public GlContext {
public:
    explicit AdoptedContext(std::string d) : m_describe(std::move(d)) {}
    // The owner must have the context current before the device is built or used;
    // Device::makeCurrent() does nothing with this kind.
    void makeCurrent() override {}
    std::string describe() const override { return m_describe; }

private:
    std::string m_describe;
};
} // namespace

std::shared_ptr<GlContext> adoptCurrentContext(std::string description)
{
    return std::make_shared<AdoptedContext>(std::move(description));
}

// Both copies start as zeros. The size given here is final, since write() does not grow the
// buffer.
std::unique_ptr<Buffer> Device::makeBuffer(std::size_t size, std::string label)
{
    makeCurrent();
    std::unique_ptr<Buffer> b(new Buffer);
    b->m_bytes.assign(size, 0);
    b->m_label = std::move(label);
    glGenBuffers(1, &b->m_name);
    glBindBuffer(GL_ARRAY_BUFFER, b->m_name);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(size), b->m_bytes.data(), GL_DYNAMIC_DRAW);
    return b;
}

} // namespace korvel::gpu
