/*
 * Keeps typed settings in one JSON file that is loaded afresh for each read and each write. The
 * typed getters go through find, which copies one value out, and then check its type. The setters
 * and remove hand store a small change to the object; store does the locking, loading, setting
 * aside of a damaged file and writing back. Reads take no lock and rely on the file being replaced
 * as a whole.
 */
#include "Korvel/platform/UserDefaults.h"

#include "Korvel/core/AtomicFile.h"
#include "Korvel/core/ReadFile.h"
#include "Korvel/core/SafeMove.h"
#include "Korvel/platform/XdgDirs.h"

#include <nlohmann/json.hpp>

#include <cerrno>
#include <cstdlib>
#include <ctime>
#include <functional>
#include <mutex>
#include <system_error>

namespace korvel {

namespace fs = std::filesystem;
using nlohmann::json;

namespace {

std::mutex& writeLock()
{
    static std::mutex m;
    return m;
}

enum class State { missing, ok, damaged };

constexpr int maxDepth = 64;

struct Loaded {
    State state = State::missing;
    json object = json::object();
};

Loaded load(const fs::path& file)
{
    Loaded loaded;
    // Not blocking on a FIFO, never reading a folder: anything but a regular file is damaged, and
    // so is nesting deeper than any setting needs (a tree that deep would exhaust the stack).
    auto text = readRegularFile(file, 16u << 20);
    // Only a file that does not exist counts as missing; any other read failure goes on and ends
    // as damaged.
    if (!text.ok() && text.error().code() == ENOENT)
        return loaded;
    // The depth is checked before parsing, and the parser is told not to throw, so bad text
    // arrives below as a discarded value.
    json parsed = text.ok() && jsonDepthWithin(text.value(), maxDepth) ? json::parse(text.value(), nullptr, false)
                                                                       : json(json::value_t::discarded);
    if (parsed.is_discarded() || !parsed.is_object()) {
        // The object stays empty, so reads find no key, while the state tells store to set the
        // file aside first.
        loaded.state = State::damaged;
        return loaded;
    }
    loaded.state = State::ok;
    loaded.object = std::move(parsed);
    return loaded;
}

std::optional<json> find(const fs::path& file, std::string_view key)
{
    Loaded loaded = load(file);
    auto it = loaded.object.find(std::string(key));
    if (it == loaded.object.end())
        return std::nullopt;
    return *it;
}

bool store(const fs::path& file, const std::function<void(json&)>& change)
{
    // Taken before the load: otherwise two threads could start from the same old object and the
    // later write would drop the earlier change.
    std::lock_guard lock(writeLock());
    Loaded loaded = load(file);
    if (loaded.state == State::damaged) {
        // When the rename fails, nothing is written, so the damaged file stays where it is.
        if (!setAsideDamaged(file))
            return false;
        loaded.object = json::object();
    }
    change(loaded.object);
    std::error_code ec;
    // An error here is not reported by itself; the caller gets the result of the write that
    // follows.
    fs::create_directories(file.parent_path(), ec);
    return writeFileAtomically(file, loaded.object.dump(2) + "\n").ok();
}

} // namespace

std::filesystem::path UserDefaults::standardLocation()
{
    return XdgDirs::configHome(XdgDirs::home().value_or("/")) / "Plumeta" / "defaults.json";
}

UserDefaults UserDefaults::standard()
{
    return UserDefaults(standardLocation());
}

std::optional<std::string> UserDefaults::string(std::string_view key) const
{
    auto v = find(m_file, key);
    if (!v || !v->is_string())
        return std::nullopt;
    return v->get<std::string>();
}

std::optional<bool> UserDefaults::boolean(std::string_view key) const
{
    auto v = find(m_file, key);
    if (!v || !v->is_boolean())
        return std::nullopt;
    return v->get<bool>();
}

std::optional<std::int64_t> UserDefaults::integer(std::string_view key) const
{
    auto v = find(m_file, key);
    if (!v || !v->is_number_integer())
        return std::nullopt;
    // The parser holds non-negative numbers as unsigned. 9223372036854775808 is one more than
    // INT64_MAX and would turn negative in the conversion, so it reads as none.
    if (v->is_number_unsigned() && v->get<std::uint64_t>() > static_cast<std::uint64_t>(INT64_MAX))
        return std::nullopt;
    return v->get<std::int64_t>();
}

bool UserDefaults::set(std::string_view key, std::string_view value)
{
    return store(m_file, [&](json& o) { o[std::string(key)] = std::string(value); });
}

bool UserDefaults::set(std::string_view key, bool value)
{
    return store(m_file, [&](json& o) { o[std::string(key)] = value; });
}

bool UserDefaults::set(std::string_view key, std::int64_t value)
{
    return store(m_file, [&](json& o) { o[std::string(key)] = value; });
}

bool UserDefaults::remove(std::string_view key)
{
    // Erasing an absent key changes nothing, but the file is still written, and created if it was
    // missing.
    return store(m_file, [&](json& o) { o.erase(std::string(key)); });
}

std::optional<fs::path> setAsideDamaged(const fs::path& file)
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%d-%H%M%S", &local);
    std::string stem = file.stem().string();
    std::string extension = file.extension().string();
    for (int n = 1; n < 1000; ++n) {
        std::string name = stem + ".dañado-" + stamp + (n > 1 ? " " + std::to_string(n) : "") + extension;
        fs::path aside = file.parent_path() / name;
        auto moved = safeMove(file, aside, SafeMoveOptions { CrossDevice::Refuse, {} });
        if (moved.ok())
            return aside;
        // Only a taken name is worth another try with the next number; any other error would meet
        // the next name too.
        if (moved.error().code() != EEXIST)
            return std::nullopt;
    }
    return std::nullopt;
}

} // namespace korvel
