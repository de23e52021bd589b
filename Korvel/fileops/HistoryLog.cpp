/*
 * Turns the result of a file operation into one text entry and appends it to the log file. The
 * summary looks up each reported index among the targets and escapes paths and reasons as it
 * builds the item lines, then hands the whole text over in one piece. The append step adds the
 * time stamp but escapes nothing, so text taken from file names has to be escaped before it gets
 * there.
 */
#include "Korvel/fileops/HistoryLog.h"

#include "Korvel/core/AppendFile.h"
#include "Korvel/core/TimeStamp.h"
#include "Korvel/platform/XdgDirs.h"


#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <map>

namespace korvel::FileOps {

namespace fs = std::filesystem;

namespace {

fs::path dataHome() { return XdgDirs::dataHome(XdgDirs::home().value_or("/")); }

// Length of the well-formed UTF-8 sequence at s[i], or 0.
std::size_t utf8Length(std::string_view s, std::size_t i)
{
    auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    unsigned char c = byte(i);
    std::size_t n = 0;
    // These bounds apply to the second byte only; later bytes take the full 0x80 to 0xBF.
    // Narrowing them rejects overlong forms (after E0 and F0), surrogates (after ED) and code
    // points above U+10FFFF (after F4). For example, E0 80 80 fails because 0x80 is below 0xA0.
    unsigned lo = 0x80, hi = 0xBF;
    if (c >= 0xC2 && c <= 0xDF)
        n = 2;
    else if (c >= 0xE0 && c <= 0xEF) {
        n = 3;
        if (c == 0xE0)
            lo = 0xA0;
        if (c == 0xED)
            hi = 0x9F;
    } else if (c >= 0xF0 && c <= 0xF4) {
        n = 4;
        if (c == 0xF0)
            lo = 0x90;
        if (c == 0xF4)
            hi = 0x8F;
    } else
        return 0;
    // Must come before the continuation bytes are read, since a sequence cut off by the end of the
    // text would be read past its end.
    if (i + n > s.size())
        return 0;
    if (byte(i + 1) < lo || byte(i + 1) > hi)
        return 0;
    for (std::size_t k = 2; k < n; ++k) {
        if (byte(i + k) < 0x80 || byte(i + k) > 0xBF)
            return 0;
    }
    return n;
}

void appendHex(std::string& out, unsigned char c)
{
    static const char* hex = "0123456789abcdef";
    out += "\\x";
    // High digit first: 0x1b gives "1" and then "b", so the output is \x1b.
    out += hex[c >> 4];
    out += hex[c & 15];
}

} // namespace

std::string escapeForLog(std::string_view s)
{
    std::string out;
    out.reserve(s.size());
    for (std::size_t i = 0; i < s.size();) {
        unsigned char c = static_cast<unsigned char>(s[i]);
        if (c < 0x80) {
            switch (c) {
            case '\n': out += "\\n"; break;
            case '\t': out += "\\t"; break;
            case '\r': out += "\\r"; break;
            case '\\': out += "\\\\"; break;
            default:
                if (c < 0x20 || c == 0x7F)
                    appendHex(out, c);
                else
                    out += static_cast<char>(c);
            }
            ++i;
            continue;
        }
        std::size_t n = utf8Length(s, i);
        if (n == 0) {
            // Only this one byte is escaped and scanning resumes at the next, so valid text after
            // a stray byte is kept readable.
            appendHex(out, c);
            ++i;
            continue;
        }
        // The C1 controls (U+0080…U+009F, "next line" among them) break lines too.
        if (n == 2 && c == 0xC2 && static_cast<unsigned char>(s[i + 1]) < 0xA0) {
            // Both bytes are escaped separately: U+0085, stored as C2 85, becomes \xc2\x85.
            appendHex(out, c);
            appendHex(out, static_cast<unsigned char>(s[i + 1]));
        } else {
            out.append(s.substr(i, n));
        }
        i += n;
    }
    return out;
}

fs::path historyURL()
{
    fs::path folder = dataHome() / "Korvel";
    std::error_code ec;
    fs::create_directories(folder, ec);
    return folder / "history.log";
}

void appendLog(const std::string& text)
{
    // Tested before historyURL() is called, because that call creates the folder.
    if (!historyEnabled.load())
        return;
    const std::string entry = "[" + TimeStamp::utc(std::time(nullptr)) + "] " + text + "\n";
    // A log that cannot be written must not stop the file operation that reports to it.
    (void)appendLocked(historyURL(), entry);
}

void log(const std::string& word, const Outcome& outcome, const std::vector<Target>& targets)
{
    std::map<std::int64_t, const Target*> byIndex;
    // emplace keeps the first target when two share an index. The pointers refer into the caller's
    // vector, which outlives this map.
    for (const Target& t : targets)
        byIndex.emplace(t.index, &t);
    std::string text = word + ": " + std::to_string(outcome.done.size()) + " done, " +
                       std::to_string(outcome.failed.size()) + " left alone";
    for (std::int64_t index : outcome.done) {
        if (auto it = byIndex.find(index); it != byIndex.end())
            text += "\n  done " + escapeForLog(it->second->url.string());
    }
    for (const Failure& f : outcome.failed) {
        if (auto it = byIndex.find(f.index); it != byIndex.end())
            text += "\n  left " + escapeForLog(it->second->url.string()) + " (" + escapeForLog(f.reason) + ")";
    }
    appendLog(text);
}

} // namespace korvel::FileOps
