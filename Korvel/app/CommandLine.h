#pragma once
// The process arguments and the rules by which flags are read. Flags are whole arguments compared
// exactly: a switch is on when any argument equals it; a valued flag takes the argument right after
// its first occurrence, unchanged, even when that looks like another flag.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

class CommandLine {
public:
    explicit CommandLine(std::vector<std::string> args) : m_args(std::move(args)) {}
    CommandLine(int argc, char** argv);

    const std::vector<std::string>& args() const { return m_args; }

    // True when some argument equals the flag.
    bool has(std::string_view flag) const;
    // The argument after the first occurrence of the flag; none when the flag is absent or that
    // first occurrence is the last argument.
    std::optional<std::string> value(std::string_view flag) const;

    // The flag's value read as an integer or a floating-point number; none when the flag has no
    // value or the value is not a number.
    std::optional<long long> integer(std::string_view flag) const;
    std::optional<double> number(std::string_view flag) const;

    // Number rules shared by every flag. An integer is an optional sign and decimal digits; a
    // floating-point number is one number in plain or exponent notation filling the whole text.
    static std::optional<long long> parseInteger(std::string_view text);
    static std::optional<double> parseNumber(std::string_view text);
    // Split at every ","; empty pieces and pieces that are not numbers are dropped.
    static std::vector<double> parseList(std::string_view text);

private:
    std::vector<std::string> m_args;
};

} // namespace korvel
