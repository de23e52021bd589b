#pragma once
// The small GPU layer the stage draws through: OpenGL 3.3 core, entry points from libepoxy.
//
// It is shaped like a command-buffer API because the frame encoder is written that way: a queue hands
// out command buffers, a command buffer opens render passes on a target texture, a pass takes a
// pipeline, buffers, immediate bytes and textures by index and draws. GL itself is immediate, so the
// GL implementation executes each call at once on the device's context; the interfaces are abstract
// so that tests can record a frame instead of drawing it.
//
// Conventions shared with Resources/Shaders.glsl:
// - Immediate bytes of the vertex stage at index i arrive in the uniform block "VB<i>", those of the
//   fragment stage in "FB<i>", each declared std140 as an array of vec4 rows (so a record's byte
//   offsets are kept exactly; records are padded to whole rows).
// - A vertex buffer at index i feeds the attribute locations the pipeline's VertexStream list gives
//   for that index (per vertex or per instance), each attribute one vec4 row of the record (or a
//   vec2 for an 8-byte stride).
// - Fragment texture i is bound to texture unit i and read through the sampler "ftex<i>"; when the
//   bound texture is one chunk of an array set split at the layer limit, "ftexBase<i>" receives the
//   first slice the chunk holds, so a shader subtracts it from a record's slice.
// - Orientation: the first row of every texture is the top of its picture, whether it was uploaded
//   or drawn by a pass (so readBGRA() gives the top row first, and a shader samples a drawn texture
//   like an uploaded one). GL would put the top of a pass in the last row; the encoder sets the
//   uniform "plumetaFlipY" to −1 for texture targets, and the shaders multiply clip y by it.
//
// All objects belong to the device's context and are used on the thread that made it current.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <vector>

namespace korvel::gpu {

// Construction failures of the GPU layer: no context, a shader that does not compile, a missing
// shader function. The message is meant for the user's start-up note.
class GpuError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

enum class PixelFormat { bgra8, rgba8 };
enum class Blend { off, premultiplied, reverseSubtract };
enum class LoadAction { dontCare, load, clear };

// Channels a pipeline writes.
enum ColorMask : std::uint8_t { maskRed = 1, maskGreen = 2, maskBlue = 4, maskAlpha = 8, maskAll = 15 };

struct ClearColor {
    float r = 0, g = 0, b = 0, a = 0;
};

class Device;

class Texture {
public:
    enum class Type { tex2D, tex2DArray };
    ~Texture();
    Texture(const Texture&) = delete;
    Texture& operator=(const Texture&) = delete;

    Type type() const { return m_type; }
    int width() const { return m_width; }
    int height() const { return m_height; }
    int layers() const { return m_layers; }
    int mipLevels() const { return m_levels; }
    PixelFormat format() const { return m_format; }
    // For one chunk of a split array set: the first slice it holds (0 otherwise).
    int firstSlice() const { return m_firstSlice; }
    const std::string& label() const { return m_label; }
    unsigned glName() const { return m_name; }
    // A window's framebuffer standing in as a pass target (its top is GL's last row).
    bool isWindow() const { return m_window; }

    // The picture of a 2D texture as BGRA bytes, premultiplied as drawn, top row first,
    // 4 × width bytes per row. Waits for the GPU.
    std::vector<std::uint8_t> readBGRA() const;
    // One slice and mip level of any texture, the same way (for tests of the arrays).
    std::vector<std::uint8_t> readBGRA(int layer, int level) const;
    // Uploads BGRA bytes (rows top first, the given stride) into level 0 of slice `layer`.
    void uploadBGRA(int layer, const std::uint8_t* bytes, std::size_t stride);
    void generateMipmaps();

private:
    friend class Device;
    friend class GlRenderEncoder;
    Texture() = default;
    unsigned framebuffer() const; // made on first use as a render target

    Type m_type = Type::tex2D;
    int m_width = 0, m_height = 0, m_layers = 1, m_levels = 1, m_firstSlice = 0;
    PixelFormat m_format = PixelFormat::bgra8;
    std::string m_label;
    unsigned m_name = 0;
    mutable unsigned m_fbo = 0;
    bool m_window = false;
};

// A buffer the CPU writes and the GPU reads. The CPU copy stays readable (tests look at what a frame
// wrote); every write also reaches the GPU copy before the next draw.
class Buffer {
public:
    ~Buffer();
    Buffer(const Buffer&) = delete;
    Buffer& operator=(const Buffer&) = delete;

    std::size_t size() const { return m_bytes.size(); }
    const std::uint8_t* contents() const { return m_bytes.data(); }
    void write(std::size_t offset, const void* data, std::size_t length);
    const std::string& label() const { return m_label; }
    unsigned glName() const { return m_name; }

private:
    friend class Device;
    Buffer() = default;
    std::vector<std::uint8_t> m_bytes;
    std::string m_label;
    unsigned m_name = 0;
};

// Where one vertex buffer index feeds attributes: `rows` consecutive locations from `location`,
// each a vec4 of the record (a vec2 when the stride is 8), one record per vertex or per instance.
struct VertexStream {
    int bufferIndex = 0;
    int location = 0;
    int rows = 1;
    int stride = 16;
    bool perInstance = false;
};

struct PipelineDesc {
    std::string name;           // for messages and recordings ("pSprite")
    std::string vertexFunction; // function names in the shader source
    std::string fragmentFunction;
    PixelFormat format = PixelFormat::bgra8;
    std::uint8_t writeMask = maskAll;
    Blend blend = Blend::off;
    std::vector<VertexStream> streams;
};

// A linked program with its whole fixed-function state; binding it sets every piece of that state,
// so no pipeline inherits blending or a write mask from the one drawn before.
class Pipeline {
public:
    ~Pipeline();
    Pipeline(const Pipeline&) = delete;
    Pipeline& operator=(const Pipeline&) = delete;

    const PipelineDesc& desc() const { return m_desc; }
    const std::string& name() const { return m_desc.name; }
    unsigned glProgram() const { return m_program; }
    int textureBaseLocation(int index) const;
    int flipLocation() const { return m_flipLoc; }

private:
    friend class ShaderLibrary;
    friend class GlRenderEncoder;
    Pipeline() = default;
    PipelineDesc m_desc;
    unsigned m_program = 0;
    std::array<int, 4> m_texBase { -1, -1, -1, -1 };
    int m_flipLoc = -1;
    unsigned m_vao = 0;
};

// The shader source split into named functions. The source is a sequence of blocks, each opened
// by a marker line:
//     //! common                 shared declarations, given to every function block after it
//     //! vertex NAME            one vertex function (its own main)
//     //! fragment NAME          one fragment function
// Text before the first marker counts as common. When a name is defined twice, the later block
// wins (a block appended at the end replaces a stand-in earlier in the file).
class ShaderLibrary {
public:
    // `fileLabel` names the source in messages ("Shaders.glsl").
    ShaderLibrary(std::string source, std::string fileLabel);

    bool hasVertex(const std::string& name) const;
    bool hasFragment(const std::string& name) const;
    std::vector<std::string> functionNames() const;

    // Compiles and links; throws GpuError naming the function and quoting the compiler's log.
    std::unique_ptr<Pipeline> makePipeline(const PipelineDesc& desc) const;

private:
    struct Block {
        enum Kind { common, vertex, fragment } kind;
        std::string name;
        std::string text;
        int firstLine; // 1-based line of the block's first text line in the file
        int index;     // position among all blocks
    };
    const Block* find(Block::Kind kind, const std::string& name) const;
    std::string assemble(const Block& fn) const;

    std::vector<Block> m_blocks;
    std::string m_label;
};

class RenderEncoder {
public:
    virtual ~RenderEncoder() = default;
    virtual void setPipeline(const Pipeline& p) = 0;
    virtual void setVertexBuffer(int index, const Buffer& b, std::size_t offset) = 0;
    virtual void setVertexBytes(int index, const void* data, std::size_t length) = 0;
    virtual void setFragmentBytes(int index, const void* data, std::size_t length) = 0;
    virtual void setFragmentTexture(int index, const Texture* t) = 0;
    virtual void drawTriangles(int vertexStart, int vertexCount, int instanceCount = 1) = 0;
    virtual void endEncoding() = 0;

    template <typename T> void setVertexBytes(int index, const T& v) { setVertexBytes(index, &v, sizeof v); }
    template <typename T> void setFragmentBytes(int index, const T& v) { setFragmentBytes(index, &v, sizeof v); }
};

class CommandBuffer {
public:
    virtual ~CommandBuffer() = default;
    // A pass on `target` (level 0, layer 0); none when the pass cannot be made.
    virtual std::unique_ptr<RenderEncoder> renderPass(Texture& target, LoadAction load, ClearColor clear = {}) = 0;
    virtual void commit() = 0;
    virtual void waitUntilCompleted() = 0;
};

class CommandQueue {
public:
    virtual ~CommandQueue() = default;
    virtual std::unique_ptr<CommandBuffer> commandBuffer() = 0;
};

// A GL context made current by its owner: the headless EGL context, or the live window's.
class GlContext {
public:
    virtual ~GlContext() = default;
    virtual void makeCurrent() = 0;
    virtual std::string describe() const = 0;
};

// The device: the context plus the limits and factories of the GL objects above.
class Device {
public:
    // The context must stay alive as long as the device; it is made current here.
    explicit Device(std::shared_ptr<GlContext> context);
    ~Device();

    GlContext& context() { return *m_context; }
    void makeCurrent() { m_context->makeCurrent(); }
    int maxArrayLayers() const { return m_maxLayers; }
    int maxTextureSize() const { return m_maxTextureSize; }

    std::unique_ptr<Texture> makeTexture2D(int width, int height, PixelFormat format, std::string label);
    std::unique_ptr<Texture> makeTextureArray(int width, int height, int layers, int mipLevels,
                                              PixelFormat format, std::string label, int firstSlice = 0);
    std::unique_ptr<Buffer> makeBuffer(std::size_t size, std::string label);
    // A window's framebuffer (0 for the default one) as a pass target of width × height pixels; it
    // cannot be sampled or read back, and the device does not own it.
    std::unique_ptr<Texture> wrapWindowFramebuffer(unsigned framebuffer, int width, int height, std::string label);
    std::unique_ptr<CommandQueue> makeQueue();

private:
    std::shared_ptr<GlContext> m_context;
    int m_maxLayers = 256;
    int m_maxTextureSize = 4096;
};

// A context made current by someone else (the live window's, which Qt makes current before it
// paints); makeCurrent does nothing.
std::shared_ptr<GlContext> adoptCurrentContext(std::string description);

// The headless context: EGL on the surfaceless platform (no X server, no window). Throws GpuError
// when no OpenGL 3.3 core context can be had.
std::shared_ptr<GlContext> makeHeadlessContext();

} // namespace korvel::gpu
