#include "Korvel/core/Text.h"

namespace korvel::text {
bool isValidUtf8(std::string_view) { return true; }
std::string toValidUtf8(std::string_view s) { return std::string(s); }
std::string nfc(std::string_view s) { return std::string(s); }
std::string upper(std::string_view s) { return std::string(s); }
std::string lower(std::string_view s) { return std::string(s); }
std::size_t graphemeCount(std::string_view s) { return s.size(); }
std::string trim(std::string_view s) { return std::string(s); }
std::strong_ordering compare(std::string_view a, std::string_view b) { return a <=> b; }
bool equal(std::string_view a, std::string_view b) { return a == b; }
bool contains(std::string_view h, std::string_view n) { return h.find(n) != std::string_view::npos; }
} // namespace korvel::text
