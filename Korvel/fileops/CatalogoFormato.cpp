#include "Korvel/fileops/CatalogoFormato.h"

#include <simdjson.h>

#include <array>
#include <cstring>

namespace korvel::Catalogo::formato {

namespace {

// What one step of the reading met: its text, the end of the text (a cut), or something else.
enum class Paso { ok, fin, otra };

// Bytes that end a run of plain string content: the quote, the backslash, the slash (always written
// escaped) and the control characters (always written as escapes).
constexpr std::array<bool, 256> especiales = [] {
    std::array<bool, 256> t {};
    for (int c = 0; c < 0x20; ++c)
        t[c] = true;
    t['"'] = t['\\'] = t['/'] = true;
    return t;
}();

class Lector {
public:
    explicit Lector(std::string_view text) : m_p(text.data()), m_end(text.data() + text.size()) {}

    const char* at() const { return m_p; }
    std::size_t left() const { return static_cast<std::size_t>(m_end - m_p); }

    Paso literal(std::string_view lit)
    {
        if (left() >= lit.size()) {
            if (std::memcmp(m_p, lit.data(), lit.size()) != 0)
                return Paso::otra;
            m_p += lit.size();
            return Paso::ok;
        }
        return std::memcmp(m_p, lit.data(), left()) == 0 ? Paso::fin : Paso::otra;
    }

    // A string as appendString writes it.
    Paso texto(std::string& out)
    {
        if (m_p == m_end)
            return Paso::fin;
        if (*m_p != '"')
            return Paso::otra;
        ++m_p;
        out.clear();
        for (;;) {
            const char* run = m_p;
            while (m_p != m_end && !especiales[static_cast<unsigned char>(*m_p)])
                ++m_p;
            out.append(run, m_p);
            if (m_p == m_end)
                return Paso::fin;
            const char c = *m_p++;
            if (c == '"')
                return Paso::ok;
            if (c != '\\')
                return Paso::otra; // a raw slash or control character: not written so
            if (m_p == m_end)
                return Paso::fin;
            switch (*m_p++) {
            case '"': out += '"'; break;
            case '\\': out += '\\'; break;
            case '/': out += '/'; break;
            case 'b': out += '\b'; break;
            case 'f': out += '\f'; break;
            case 'n': out += '\n'; break;
            case 'r': out += '\r'; break;
            case 't': out += '\t'; break;
            case 'u': {
                // \u00XX in lower-case hex, only for the control characters without a short form.
                int value = 0;
                for (int k = 0; k < 4; ++k) {
                    if (m_p == m_end)
                        return Paso::fin;
                    const char h = *m_p++;
                    int digit = h >= '0' && h <= '9' ? h - '0' : h >= 'a' && h <= 'f' ? h - 'a' + 10 : -1;
                    if (digit < 0 || (k < 2 && digit != 0))
                        return Paso::otra;
                    value = value * 16 + digit;
                }
                if (value >= 0x20 || value == '\b' || value == '\f' || value == '\n' || value == '\r' || value == '\t')
                    return Paso::otra;
                out += static_cast<char>(value);
                break;
            }
            default: return Paso::otra;
            }
        }
    }

    // An integer as std::to_string writes a 64-bit one.
    Paso entero(std::int64_t& out)
    {
        bool negative = false;
        if (m_p != m_end && *m_p == '-') {
            negative = true;
            ++m_p;
        }
        if (m_p == m_end)
            return Paso::fin;
        if (*m_p < '0' || *m_p > '9' || (*m_p == '0' && negative))
            return Paso::otra;
        unsigned long long magnitude = 0;
        int digits = 0;
        const bool zero = *m_p == '0';
        while (m_p != m_end && *m_p >= '0' && *m_p <= '9') {
            if (++digits > 19 || (zero && digits > 1))
                return Paso::otra;
            magnitude = magnitude * 10 + static_cast<unsigned>(*m_p++ - '0');
        }
        if (m_p == m_end)
            return Paso::fin; // more digits may have followed
        const unsigned long long limit = negative ? 9223372036854775808ull : 9223372036854775807ull;
        if (magnitude > limit)
            return Paso::otra;
        out = negative ? static_cast<std::int64_t>(0 - magnitude) : static_cast<std::int64_t>(magnitude);
        return Paso::ok;
    }

    // A member after the one before it: ",\n    \"<key>\" : " and its string.
    Paso miembro(std::string_view key, std::string& out)
    {
        for (std::string_view part : { std::string_view(",\n    \""), key, std::string_view("\" : ") })
            if (Paso s = literal(part); s != Paso::ok)
                return s;
        return texto(out);
    }

    // One row, from its opening "  {" to its closing "\n  }".
    Paso fila(Asiento& row)
    {
        Paso s;
#define KORVEL_PASO(expr)           \
    if ((s = (expr)) != Paso::ok) \
        return s;
        KORVEL_PASO(literal("  {\n    \"bytes\" : "))
        KORVEL_PASO(entero(row.bytes))
        KORVEL_PASO(miembro("categoria", row.categoria))
        KORVEL_PASO(miembro("destino", row.destino))
        KORVEL_PASO(miembro("estado", row.estado))
        KORVEL_PASO(miembro("id", row.id))
        KORVEL_PASO(miembro("motivo", row.motivo))
        KORVEL_PASO(miembro("nombre", row.nombre))
        KORVEL_PASO(miembro("origen", row.origen))
        KORVEL_PASO(literal(",\n    \""))
        if (m_p != m_end && *m_p == 'p') {
            KORVEL_PASO(literal("proyecto\" : "))
            row.proyecto.emplace();
            KORVEL_PASO(texto(*row.proyecto))
            KORVEL_PASO(literal(",\n    \""))
        }
        if (m_p != m_end && *m_p == 'r') {
            KORVEL_PASO(literal("ruta\" : "))
            row.ruta.emplace();
            KORVEL_PASO(texto(*row.ruta))
            KORVEL_PASO(literal(",\n    \""))
        }
        KORVEL_PASO(literal("tanda\" : "))
        KORVEL_PASO(texto(row.tanda))
        KORVEL_PASO(literal("\n  }"))
#undef KORVEL_PASO
        return Paso::ok;
    }

private:
    const char* m_p;
    const char* m_end;
};

bool utf8(std::string_view text) { return simdjson::validate_utf8(text.data(), text.size()); }

} // namespace

Leido lee(std::string_view text)
{
    Leido out;
    Lector r(text);
    if (r.literal("[\n") != Paso::ok)
        return out;
    // Where the rows read so far end: all that a cut file keeps.
    const char* kept = r.at();
    auto cut = [&]() -> Leido {
        if (!utf8(text.substr(0, static_cast<std::size_t>(kept - text.data()))))
            return {};
        out.forma = Forma::cortada;
        return std::move(out);
    };
    auto closing = [&]() -> Leido {
        // After the last row (or the opening): the closing "\n]" and nothing after it.
        if (r.left() == 0) {
            if (!utf8(text))
                return {};
            out.forma = Forma::exacta;
            return std::move(out);
        }
        return cut(); // new bytes after the old end
    };
    if (r.literal("\n]") == Paso::ok)
        return closing();
    out.rows.reserve(text.size() / 400);
    for (;;) {
        Asiento row;
        Paso s = r.fila(row);
        if (s == Paso::fin)
            return cut();
        if (s == Paso::otra)
            return {};
        out.rows.push_back(std::move(row));
        kept = r.at();
        if (r.left() == 0)
            return cut();
        Paso next = r.literal(",\n");
        if (next == Paso::ok)
            continue;
        if (next == Paso::fin)
            return cut();
        Paso end = r.literal("\n]");
        if (end == Paso::ok)
            return closing();
        if (end == Paso::fin)
            return cut();
        return {};
    }
}

} // namespace korvel::Catalogo::formato
