#pragma once
// The user defaults: a small typed store of settings in one JSON object, the file
// "defaults.json" in $XDG_CONFIG_HOME/Plumeta/ (~/.config/Plumeta/ when XDG_CONFIG_HOME is unset or
// not absolute). Keys are texts; values are texts, booleans or integers.
//
// Typed reads: a key that is absent, or that holds a value of another type, reads as none; a file
// that is missing or damaged reads as empty. Nothing is cached: every read sees the file as it is
// now, so a value written by one part of the program is seen by the next read of any other.
//
// Writes are a read-modify-write of the whole object under one process-wide lock, written
// atomically (temporary file, fsync, rename). A file that exists but is not a JSON object is
// renamed aside (the time in its new name) before the first write replaces it, so nothing the user
// had is silently lost. A failed write leaves the old file and is reported as false.

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace korvel {

class UserDefaults {
public:
    // A store kept in this file (tests use their own).
    explicit UserDefaults(std::filesystem::path file) : m_file(std::move(file)) {}

    // The user's store, at the location the environment gives right now.
    static UserDefaults standard();
    static std::filesystem::path standardLocation();

    const std::filesystem::path& file() const { return m_file; }

    std::optional<std::string> string(std::string_view key) const;
    std::optional<bool> boolean(std::string_view key) const;
    std::optional<std::int64_t> integer(std::string_view key) const;

    bool set(std::string_view key, std::string_view value);
    bool set(std::string_view key, const char* value) { return set(key, std::string_view(value)); }
    bool set(std::string_view key, bool value);
    bool set(std::string_view key, std::int64_t value);
    bool set(std::string_view key, int value) { return set(key, static_cast<std::int64_t>(value)); }
    // Removes the key; true when the file holds no such key afterwards.
    bool remove(std::string_view key);

private:
    std::filesystem::path m_file;
};

// Renames a damaged file aside in its own folder, never over anything: "defaults.json" becomes
// "defaults.dañado-20260101-030000.json" (the local time of the rename), with " 2", " 3", … before
// the extension when that name is taken. Gives the new path, or none when the rename failed (then
// the file must not be replaced). Shared by the stores that keep the user's data in JSON files.
std::optional<std::filesystem::path> setAsideDamaged(const std::filesystem::path& file);

} // namespace korvel
