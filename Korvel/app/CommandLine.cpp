/*
 * Stores the arguments as strings and answers flag queries by a linear search over them. integer()
 * and number() go through value() and then the static parsers, so an absent flag, an absent value
 * and malformed text all come back as the same empty optional.
 */
#include "Korvel/app/CommandLine.h"

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdlib>

namespace korvel {

CommandLine::CommandLine(int argc, char** argv)
{
    // argv[0] is kept too, so the program's name sits at index 0 and is searched like any other
    // argument.
    for (int i = 0; i < argc; ++i)
        m_args.emplace_back(argv[i]);
}

bool CommandLine::has(std::string_view flag) const
{
    return std::find(m_args.begin(), m_args.end(), flag) != m_args.end();
}

std::optional<std::string> CommandLine::value(std::string_view flag) const
{
    auto it = std::find(m_args.begin(), m_args.end(), flag);
    // The second test keeps the dereference below inside the vector when the flag is the last
    // argument.
    if (it == m_args.end() || it + 1 == m_args.end())
        return std::nullopt;
    return *(it + 1);
}

std::optional<long long> CommandLine::integer(std::string_view flag) const
{
    auto v = value(flag);
    return v ? parseInteger(*v) : std::nullopt;
}

std::optional<double> CommandLine::number(std::string_view flag) const
{
    auto v = value(flag);
    return v ? parseNumber(*v) : std::nullopt;
}

std::optional<long long> CommandLine::parseInteger(std::string_view text)
{
    std::string_view digits = text;
    bool negative = false;
    if (!digits.empty() && (digits.front() == '+' || digits.front() == '-')) {
        negative = digits.front() == '-';
        digits.remove_prefix(1);
    }
    // A second sign is refused here: "+-5" loses its "+" and leaves "-5", which is not all digits.
    if (digits.empty() || !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return std::nullopt;
    // Parse with the sign attached so that the most negative value still fits.
    std::string signedDigits = (negative ? "-" : "") + std::string(digits);
    long long out = 0;
    auto [ptr, ec] = std::from_chars(signedDigits.data(), signedDigits.data() + signedDigits.size(), out);
    // Digits alone do not guarantee a fit: 9223372036854775808 is one past the largest long long,
    // sets ec and gives none rather than a clamped value.
    if (ec != std::errc() || ptr != signedDigits.data() + signedDigits.size())
        return std::nullopt;
    return out;
}

std::optional<double> CommandLine::parseNumber(std::string_view text)
{
    if (text.empty())
        return std::nullopt;
    // from_chars is locale-independent and refuses leading blanks; it takes no leading "+", which a
    // number may carry.
    std::string_view body = text;
    // Just one plus is stripped, and no sign may follow it; otherwise "+-2.5" would get through as
    // -2.5.
    if (body.front() == '+') {
        body.remove_prefix(1);
        if (body.empty() || body.front() == '+' || body.front() == '-')
            return std::nullopt;
    }
    double out = 0;
    auto [ptr, ec] = std::from_chars(body.data(), body.data() + body.size(), out, std::chars_format::general);
    if (ec != std::errc() || ptr != body.data() + body.size())
        return std::nullopt;
    // Plain or exponent notation only: "inf", "nan" and hexadecimal forms are not numbers here.
    if (!std::isfinite(out))
        return std::nullopt;
    return out;
}

std::vector<double> CommandLine::parseList(std::string_view text)
{
    std::vector<double> out;
    std::size_t start = 0;
    // The "<=" lets a text that ends in a comma yield one last, empty piece: "1,,x,2," gives 1 and
    // 2.
    while (start <= text.size()) {
        std::size_t comma = text.find(',', start);
        std::string_view piece = text.substr(start, comma == std::string_view::npos ? std::string_view::npos : comma - start);
        if (!piece.empty())
            if (auto n = parseNumber(piece))
                out.push_back(*n);
        if (comma == std::string_view::npos)
            break;
        start = comma + 1;
    }
    return out;
}

} // namespace korvel
