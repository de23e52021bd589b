// Shader functions looked up by name in one source file, compiled and linked into pipelines at run
// time, with their uniform blocks, samplers and fixed-function state tied to the binding indices
// the encoder uses.

#include "Korvel/platform/gl/Gpu.h"

#include <epoxy/gl.h>

#include <cstdlib>
#include <sstream>

namespace korvel::gpu {

// Reads the source once, line by line, and files each line under the block opened last. Nothing is
// compiled here; makePipeline() later picks blocks by name and joins them into shader text.
ShaderLibrary::ShaderLibrary(std::string source, std::string fileLabel) : m_label(std::move(fileLabel))
{
    std::istringstream in(source);
    std::string line;
    int lineNo = 0;
    // This unnamed common block takes the text before the first marker and guarantees that back()
    // below has a block to append to.
    m_blocks.push_back(Block { Block::common, "", "", 1, 0 });
    while (std::getline(in, line)) {
        ++lineNo;
        // Only a line that begins with the marker in its first column counts; an indented one is
        // ordinary text.
        if (line.rfind("//!", 0) == 0) {
            std::istringstream words(line.substr(3));
            std::string kind, name;
            words >> kind >> name;
            Block b { Block::common, name, "", lineNo + 1, static_cast<int>(m_blocks.size()) };
            if (kind == "vertex")
                b.kind = Block::vertex;
            else if (kind == "fragment")
                b.kind = Block::fragment;
            m_blocks.push_back(std::move(b));
            continue;
        }
        // getline strips the newline; putting it back keeps one text line per file line, on which
        // the #line numbering depends.
        m_blocks.back().text += line;
        m_blocks.back().text += '\n';
    }
}

// The result points into m_blocks, which is filled only by the constructor, so it stays valid as
// long as the library does.
const ShaderLibrary::Block* ShaderLibrary::find(Block::Kind kind, const std::string& name) const
{
    // The last definition wins, so a block appended at the end of the file replaces a stand-in.
    for (auto it = m_blocks.rbegin(); it != m_blocks.rend(); ++it)
        if (it->kind == kind && it->name == name)
            return &*it;
    return nullptr;
}

bool ShaderLibrary::hasVertex(const std::string& name) const { return find(Block::vertex, name) != nullptr; }
bool ShaderLibrary::hasFragment(const std::string& name) const { return find(Block::fragment, name) != nullptr; }

// Lists names in file order. Comparing addresses with find() leaves out blocks replaced by a later
// one of the same kind and name; a name used for both a vertex and a fragment function appears
// twice.
std::vector<std::string> ShaderLibrary::functionNames() const
{
    std::vector<std::string> names;
    for (const Block& b : m_blocks)
        if (b.kind != Block::common && find(b.kind, b.name) == &b)
            names.push_back(b.name);
    return names;
}

std::string ShaderLibrary::assemble(const Block& fn) const
{
    // #line keeps the compiler's line numbers those of the file, so its log points at the source.
    std::string s = "#version 330 core\n";
    // The macro lets common blocks, which go into both stages, hold code for just one of them.
    // #version must stay the first line of the text.
    s += fn.kind == Block::vertex ? "#define PLUMETA_VERTEX 1\n" : "#define PLUMETA_FRAGMENT 1\n";
    for (const Block& b : m_blocks) {
        // Blocks are stored in index order, so the loop can stop at the function itself; common
        // blocks further down are not visible to it.
        if (b.index >= fn.index)
            break;
        if (b.kind == Block::common && !b.text.empty())
            s += "#line " + std::to_string(b.firstLine) + "\n" + b.text;
    }
    s += "#line " + std::to_string(fn.firstLine) + "\n" + fn.text;
    return s;
}

namespace {

// The reported length includes the terminating zero, which is trimmed off together with trailing
// newlines. A shader without a log gives an empty string.
std::string shaderLog(GLuint shader)
{
    GLint len = 0;
    glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &len);
    std::string log(static_cast<std::size_t>(len > 0 ? len : 0), '\0');
    if (len > 0)
        glGetShaderInfoLog(shader, len, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n'))
        log.pop_back();
    return log;
}

std::string programLog(GLuint program)
{
    GLint len = 0;
    glGetProgramiv(program, GL_INFO_LOG_LENGTH, &len);
    std::string log(static_cast<std::size_t>(len > 0 ? len : 0), '\0');
    if (len > 0)
        glGetProgramInfoLog(program, len, nullptr, log.data());
    while (!log.empty() && (log.back() == '\0' || log.back() == '\n'))
        log.pop_back();
    return log;
}

} // namespace

// Finds both functions before creating any GL object, then compiles, links and ties the uniforms
// to the encoder's indices. It does not make a context current, so the caller must have done that.
std::unique_ptr<Pipeline> ShaderLibrary::makePipeline(const PipelineDesc& desc) const
{
    const Block* vs = find(Block::vertex, desc.vertexFunction);
    if (!vs)
        throw GpuError(m_label + " has no vertex function \"" + desc.vertexFunction + "\" (pipeline " + desc.name + ")");
    const Block* fs = find(Block::fragment, desc.fragmentFunction);
    if (!fs)
        throw GpuError(m_label + " has no fragment function \"" + desc.fragmentFunction + "\" (pipeline " + desc.name +
                       ")");

    auto compile = [&](const Block& b, GLenum stage) {
        std::string text = assemble(b);
        GLuint sh = glCreateShader(stage);
        const char* src = text.c_str();
        glShaderSource(sh, 1, &src, nullptr);
        glCompileShader(sh);
        GLint ok = 0;
        glGetShaderiv(sh, GL_COMPILE_STATUS, &ok);
        if (!ok) {
            // The log has to be fetched before the shader is deleted.
            std::string log = shaderLog(sh);
            glDeleteShader(sh);
            throw GpuError(m_label + ": function \"" + b.name + "\" does not compile:\n" + log);
        }
        return sh;
    };
    GLuint v = compile(*vs, GL_VERTEX_SHADER);
    GLuint f = 0;
    try {
        f = compile(*fs, GL_FRAGMENT_SHADER);
    } catch (...) {
        // The vertex shader already exists when the fragment shader fails, so it is released
        // before the error travels on.
        glDeleteShader(v);
        throw;
    }
    GLuint prog = glCreateProgram();
    glAttachShader(prog, v);
    glAttachShader(prog, f);
    // Takes effect only at link time, so it must come before glLinkProgram.
    glBindFragDataLocation(prog, 0, "fragColor");
    glLinkProgram(prog);
    // Shaders attached to a program are only marked here; GL frees them when the program is
    // deleted.
    glDeleteShader(v);
    glDeleteShader(f);
    GLint linked = 0;
    glGetProgramiv(prog, GL_LINK_STATUS, &linked);
    if (!linked) {
        std::string log = programLog(prog);
        glDeleteProgram(prog);
        throw GpuError(m_label + ": functions \"" + desc.vertexFunction + "\" and \"" + desc.fragmentFunction +
                       "\" do not link into pipeline " + desc.name + ":\n" + log);
    }

    // Pipeline's constructor is private, so std::make_unique cannot reach it. From here on the
    // unique_ptr owns the program.
    std::unique_ptr<Pipeline> p(new Pipeline);
    p->m_desc = desc;
    p->m_program = prog;

    // Uniform blocks VB<i> and FB<i> take the binding points of the encoder's byte indices.
    GLint blocks = 0;
    glGetProgramiv(prog, GL_ACTIVE_UNIFORM_BLOCKS, &blocks);
    for (GLint i = 0; i < blocks; ++i) {
        char name[64] = {};
        glGetActiveUniformBlockName(prog, static_cast<GLuint>(i), sizeof name, nullptr, name);
        if ((name[0] == 'V' || name[0] == 'F') && name[1] == 'B') {
            // The digits after the prefix are the index: "VB1" goes to binding 1, "FB2" to 8 + 2 =
            // 10.
            int idx = std::atoi(name + 2);
            glUniformBlockBinding(prog, static_cast<GLuint>(i), static_cast<GLuint>((name[0] == 'V' ? 0 : 8) + idx));
        }
    }
    // glUniform1i writes to the program in use, so it is bound while the sampler units are set.
    // They stay stored in the program and need no resending per draw.
    glUseProgram(prog);
    for (int i = 0; i < 4; ++i) {
        std::string s = "ftex" + std::to_string(i);
        GLint loc = glGetUniformLocation(prog, s.c_str());
        if (loc >= 0)
            glUniform1i(loc, i);
        // A shader that does not use the uniform yields −1, which drawTriangles() takes as nothing
        // to set.
        p->m_texBase[static_cast<std::size_t>(i)] = glGetUniformLocation(prog, ("ftexBase" + std::to_string(i)).c_str());
    }
    p->m_flipLoc = glGetUniformLocation(prog, "plumetaFlipY");
    glUseProgram(0);
    // Each pipeline has its own vertex array, so attributes enabled for one do not leak into
    // another. The core profile also needs one bound for draws without streams.
    glGenVertexArrays(1, &p->m_vao);
    return p;
}

// An index outside 0 to 3 answers −1, the same as a uniform the program lacks.
int Pipeline::textureBaseLocation(int index) const
{
    return index >= 0 && index < 4 ? m_texBase[static_cast<std::size_t>(index)] : -1;
}

Pipeline::~Pipeline()
{
    if (m_vao)
        glDeleteVertexArrays(1, &m_vao);
    if (m_program)
        glDeleteProgram(m_program);
}

} // namespace korvel::gpu
