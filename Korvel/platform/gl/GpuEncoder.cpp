// The GL implementation of queue, command buffer and render pass. GL executes as it is called, so a
// "command buffer" is the context itself: commit flushes, waiting finishes.

#include "Korvel/platform/gl/Gpu.h"

#include <epoxy/gl.h>

#include <array>
#include <cstring>

namespace korvel::gpu {

namespace {

// Immediate bytes are streamed through one uniform buffer; a full ring is orphaned and restarted.
class UniformRing {
public:
    UniformRing()
    {
        // The preset 256 stays in place if the query writes nothing, and a non-positive answer
        // falls back to it too, so footprint() has a divisor above zero.
        GLint align = 256;
        glGetIntegerv(GL_UNIFORM_BUFFER_OFFSET_ALIGNMENT, &align);
        m_align = static_cast<std::size_t>(align > 0 ? align : 256);
        glGenBuffers(1, &m_name);
        glBindBuffer(GL_UNIFORM_BUFFER, m_name);
        // Null data allocates the storage without filling it; bind() writes each range just before
        // a draw reads it.
        glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(kSize), nullptr, GL_STREAM_DRAW);
    }
    ~UniformRing() { glDeleteBuffers(1, &m_name); }

    // Makes room for `total` bytes; false when the ring had to start over, so that the ranges bound
    // so far no longer hold their bytes.
    bool reserve(std::size_t total)
    {
        if (m_offset + total <= kSize)
            return true;
        // Giving the buffer fresh storage of the same size lets draws already issued keep reading
        // the old bytes, so writing can restart at 0 without waiting for the GPU.
        glBindBuffer(GL_UNIFORM_BUFFER, m_name);
        glBufferData(GL_UNIFORM_BUFFER, static_cast<GLsizeiptr>(kSize), nullptr, GL_STREAM_DRAW);
        m_offset = 0;
        return false;
    }
    // Rounds the length up to whole 16-byte rows, then to the offset alignment. With an alignment
    // of 256, 20 bytes become 32 and take 256; 300 bytes become 304 and take 512.
    std::size_t footprint(std::size_t length) const { return ((length + 15) / 16 * 16 + m_align - 1) / m_align * m_align; }

    // Copies one record into the ring at the current offset and points the binding at that range.
    // It does not check for space, so reserve() must have covered the record first. The offset
    // moves on by the footprint and thereby stays a multiple of the alignment, which
    // glBindBufferRange demands.
    void bind(GLuint binding, const std::vector<std::uint8_t>& bytes)
    {
        std::size_t len = (bytes.size() + 15) / 16 * 16;
        // The zeroed scratch array fills the gap up to the row boundary: for a 20-byte record,
        // bytes 20 to 31 go out as zeros.
        std::array<std::uint8_t, 1024> padded {};
        std::memcpy(padded.data(), bytes.data(), bytes.size() < padded.size() ? bytes.size() : padded.size());
        glBindBuffer(GL_UNIFORM_BUFFER, m_name);
        glBufferSubData(GL_UNIFORM_BUFFER, static_cast<GLintptr>(m_offset), static_cast<GLsizeiptr>(len), padded.data());
        glBindBufferRange(GL_UNIFORM_BUFFER, binding, m_name, static_cast<GLintptr>(m_offset), static_cast<GLsizeiptr>(len));
        m_offset += footprint(bytes.size());
    }

private:
    static constexpr std::size_t kSize = 1 << 20;
    GLuint m_name = 0;
    std::size_t m_offset = 0, m_align = 256;
};

} // namespace

class GlRenderEncoder final : public RenderEncoder {
public:
    // Opens the pass: the context is made current before any GL call, then the target, the
    // viewport and the state that pipelines do not set are put in place. LoadAction::load and
    // dontCare issue no call here, so the target's contents stay as they are.
    GlRenderEncoder(Device& device, UniformRing& ring, Texture& target, LoadAction load, ClearColor clear)
        : m_device(device), m_ring(ring), m_flip(target.isWindow() ? 1.0f : -1.0f)
    {
        m_device.makeCurrent();
        glBindFramebuffer(GL_FRAMEBUFFER, target.framebuffer());
        glViewport(0, 0, target.width(), target.height());
        // The scissor test would clip the clear below as well as the draws.
        glDisable(GL_SCISSOR_TEST);
        glDisable(GL_DEPTH_TEST);
        glDisable(GL_CULL_FACE);
        if (load == LoadAction::clear) {
            // glClear obeys the colour mask, and the last pipeline may have left channels switched
            // off, so all four are opened first.
            glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);
            glClearColor(clear.r, clear.g, clear.b, clear.a);
            glClear(GL_COLOR_BUFFER_BIT);
        }
    }

    // Keeps a pointer, not a copy, so the pipeline must outlive the draws made with it.
    void setPipeline(const Pipeline& p) override
    {
        m_pipeline = &p;
        const PipelineDesc& d = p.desc();
        glUseProgram(p.m_program);
        // The flip is stored in the program, and one program may serve both window and texture
        // targets, so it is sent at each binding. glUniform1f acts on the program in use, hence
        // after glUseProgram.
        if (p.m_flipLoc >= 0)
            glUniform1f(p.m_flipLoc, m_flip);
        // The attribute setup in drawTriangles() is recorded in whichever vertex array is bound,
        // so this one must be bound before it.
        glBindVertexArray(p.m_vao);
        glColorMask(d.writeMask & maskRed ? GL_TRUE : GL_FALSE, d.writeMask & maskGreen ? GL_TRUE : GL_FALSE,
                    d.writeMask & maskBlue ? GL_TRUE : GL_FALSE, d.writeMask & maskAlpha ? GL_TRUE : GL_FALSE);
        switch (d.blend) {
        case Blend::off:
            glDisable(GL_BLEND);
            break;
        case Blend::premultiplied:
            glEnable(GL_BLEND);
            glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
            // Result = source + target × (1 − source alpha). A source of 0.25 with alpha 0.5 over
            // a target of 0.8 gives 0.25 + 0.4 = 0.65.
            glBlendFuncSeparate(GL_ONE, GL_ONE_MINUS_SRC_ALPHA, GL_ONE, GL_ONE_MINUS_SRC_ALPHA);
            break;
        case Blend::reverseSubtract:
            // Colour: target − source; alpha keeps the default (source replaces), masked anyway.
            glEnable(GL_BLEND);
            glBlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_ADD);
            // With both factors at one, target 0.8 and source 0.3 leave 0.5; a negative difference
            // is stored as 0 in an RGBA8 texture.
            glBlendFuncSeparate(GL_ONE, GL_ONE, GL_ONE, GL_ZERO);
            break;
        }
        // A new program has its own block bindings to feed; everything bound so far is sent again.
        for (auto& s : m_vbytes)
            s.dirty = !s.bytes.empty();
        for (auto& s : m_fbytes)
            s.dirty = !s.bytes.empty();
    }

    // Only notes the buffer and offset; the attributes are pointed at them in drawTriangles(), so
    // the buffer must still exist then. Indices outside 0 to 3 are ignored.
    void setVertexBuffer(int index, const Buffer& b, std::size_t offset) override
    {
        if (index >= 0 && index < 4)
            m_buffers[static_cast<std::size_t>(index)] = { &b, offset };
    }
    void setVertexBytes(int index, const void* data, std::size_t length) override { setBytes(m_vbytes, index, data, length); }
    void setFragmentBytes(int index, const void* data, std::size_t length) override { setBytes(m_fbytes, index, data, length); }
    // Null is accepted and leaves the unit empty at the next draw. The pointer is not owned.
    void setFragmentTexture(int index, const Texture* t) override
    {
        if (index >= 0 && index < 4)
            m_textures[static_cast<std::size_t>(index)] = t;
    }

    // Resolves everything the setters noted: attribute streams, then immediate bytes, then
    // textures, then the draw itself. Without a pipeline, or with nothing to draw, it returns
    // before touching GL.
    void drawTriangles(int vertexStart, int vertexCount, int instanceCount) override
    {
        if (!m_pipeline || vertexCount <= 0 || instanceCount <= 0)
            return;
        const PipelineDesc& d = m_pipeline->desc();
        for (const VertexStream& s : d.streams) {
            auto [buf, offset] = m_buffers[static_cast<std::size_t>(s.bufferIndex)];
            // One stream without a buffer drops the whole draw.
            if (!buf)
                return;
            glBindBuffer(GL_ARRAY_BUFFER, buf->glName());
            for (int r = 0; r < s.rows; ++r) {
                GLuint loc = static_cast<GLuint>(s.location + r);
                glEnableVertexAttribArray(loc);
                // The call captures the buffer bound to GL_ARRAY_BUFFER at this moment, so the
                // bind above must come first. Row r starts 16 × r bytes into the record: offset 64
                // and row 2 give 96.
                glVertexAttribPointer(loc, s.stride == 8 ? 2 : 4, GL_FLOAT, GL_FALSE, s.stride,
                                      reinterpret_cast<const void*>(offset + std::size_t(16 * r)));
                // A divisor of 1 advances the attribute once per instance, 0 once per vertex. It
                // is set both ways because the vertex array remembers it.
                glVertexAttribDivisor(loc, s.perInstance ? 1 : 0);
            }
        }
        flushAllBytes();
        for (int i = 0; i < 4; ++i) {
            const Texture* t = m_textures[static_cast<std::size_t>(i)];
            glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(i));
            // A unit has separate bindings for 2D and array textures. Both are written, one of
            // them with 0, so no texture from an earlier draw lingers.
            glBindTexture(GL_TEXTURE_2D, t && t->type() == Texture::Type::tex2D ? t->glName() : 0);
            glBindTexture(GL_TEXTURE_2D_ARRAY, t && t->type() == Texture::Type::tex2DArray ? t->glName() : 0);
            int baseLoc = m_pipeline->textureBaseLocation(i);
            if (baseLoc >= 0)
                glUniform1i(baseLoc, t ? t->firstSlice() : 0);
        }
        // Back to unit 0, where the texture creation and upload code binds without choosing a
        // unit.
        glActiveTexture(GL_TEXTURE0);
        if (instanceCount == 1 && d.streams.empty())
            glDrawArrays(GL_TRIANGLES, vertexStart, vertexCount);
        else
            glDrawArraysInstanced(GL_TRIANGLES, vertexStart, vertexCount, instanceCount);
    }

    // Clearing the pipeline makes later draws on this encoder return early until setPipeline() is
    // called again.
    void endEncoding() override
    {
        // The target stays bound: a window's owner expects its own framebuffer after the pass.
        glBindVertexArray(0);
        glUseProgram(0);
        m_pipeline = nullptr;
    }

private:
    // The bytes outlive their upload so that they can be sent again after a pipeline change or a
    // ring restart; dirty marks those the next draw must send.
    struct Slot {
        std::vector<std::uint8_t> bytes;
        bool dirty = false;
    };
    // The 1024-byte limit is the size of the scratch array in UniformRing::bind(). A longer record
    // or a bad index is ignored, and the slot keeps its earlier bytes.
    static void setBytes(std::array<Slot, 4>& slots, int index, const void* data, std::size_t length)
    {
        if (index < 0 || index >= 4 || length > 1024)
            return;
        Slot& s = slots[static_cast<std::size_t>(index)];
        const auto* p = static_cast<const std::uint8_t*>(data);
        s.bytes.assign(p, p + length);
        s.dirty = true;
    }
    // Adds up the space for all dirty slots before binding one, so a ring restart can only fall
    // before this draw's uploads, not between them.
    void flushAllBytes()
    {
        std::size_t total = 0;
        for (auto* slots : { &m_vbytes, &m_fbytes })
            for (auto& s : *slots)
                if (s.dirty)
                    total += m_ring.footprint(s.bytes.size());
        // After a restart the ranges of unchanged slots are gone too, so every slot with bytes is
        // sent again. Eight slots of at most 1024 bytes fit easily in the empty ring at an
        // alignment of 256.
        if (!m_ring.reserve(total)) {
            for (auto* slots : { &m_vbytes, &m_fbytes })
                for (auto& s : *slots)
                    s.dirty = !s.bytes.empty();
        }
        // Vertex bytes take binding points 0 to 3 and fragment bytes 8 to 11, the same numbers
        // ShaderLibrary::makePipeline() gives the blocks.
        for (GLuint base : { 0u, 8u }) {
            auto& slots = base == 0 ? m_vbytes : m_fbytes;
            for (std::size_t i = 0; i < slots.size(); ++i)
                if (slots[i].dirty) {
                    m_ring.bind(base + GLuint(i), slots[i].bytes);
                    slots[i].dirty = false;
                }
        }
    }

    Device& m_device;
    UniformRing& m_ring;
    float m_flip; // −1 for textures (first row on top), +1 for a window
    const Pipeline* m_pipeline = nullptr;
    std::array<std::pair<const Buffer*, std::size_t>, 4> m_buffers {};
    std::array<Slot, 4> m_vbytes, m_fbytes;
    std::array<const Texture*, 4> m_textures {};
};

namespace {

class GlCommandBuffer final : public CommandBuffer {
public:
    GlCommandBuffer(Device& d, UniformRing& ring) : m_device(d), m_ring(ring) {}
    std::unique_ptr<RenderEncoder> renderPass(Texture& target, LoadAction load, ClearColor clear) override
    {
        return std::make_unique<GlRenderEncoder>(m_device, m_ring, target, load, clear);
    }
    // The draws were already issued by the encoder; the flush only makes sure the driver starts on
    // them.
    void commit() override
    {
        m_device.makeCurrent();
        glFlush();
    }
    void waitUntilCompleted() override
    {
        m_device.makeCurrent();
        glFinish();
    }

private:
    Device& m_device;
    UniformRing& m_ring;
};

class GlQueue final : public CommandQueue {
public:
    explicit GlQueue(Device& d) : m_device(d) { m_device.makeCurrent(); }
    std::unique_ptr<CommandBuffer> commandBuffer() override
    {
        m_device.makeCurrent();
        return std::make_unique<GlCommandBuffer>(m_device, m_ring);
    }

private:
    Device& m_device;
    // One ring serves all command buffers of the queue. They and their encoders hold references to
    // it, so the queue must outlive them.
    UniformRing m_ring;
};

} // namespace

// The queue keeps a reference to this device, which must therefore live longer than the queue.
std::unique_ptr<CommandQueue> Device::makeQueue() { return std::make_unique<GlQueue>(*this); }

} // namespace korvel::gpu
