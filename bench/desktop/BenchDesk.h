#pragma once
// The desk the desktop benchmarks read: a temporary home whose Escritorio holds 1,000 items (or
// nothing): 700 files of mixed kinds and sizes, 50 groups of three exact copies, 150 folders each
// holding a tree 12 levels deep, every date a year old so that each item goes through every rule,
// the deep date scan included. Removed with the object.

#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace korvel::bench {

struct Desk {
    std::filesystem::path root, home, desktop;
    std::size_t items = 0;

    explicit Desk(bool filled = true)
    {
        namespace fs = std::filesystem;
        char pattern[] = "/tmp/plumeta-bench-XXXXXX";
        root = ::mkdtemp(pattern);
        home = root / "home";
        desktop = home / "Escritorio";
        fs::create_directories(desktop);
        if (!filled)
            return;
        const char* exts[] = { ".txt", ".pdf", ".png", ".jpeg", ".mov", ".zip", ".m4a", ".xlsx", ".dmg", ".sh", ".bin" };
        for (int i = 0; i < 700; ++i) {
            std::string content(static_cast<std::size_t>(512 + (i * 7919) % 65536), char('a' + i % 26));
            content += std::to_string(i);
            write(desktop / ("archivo " + std::to_string(i) + exts[i % 11]), content);
        }
        for (int g = 0; g < 50; ++g) {
            std::string content(static_cast<std::size_t>(20000 + g), char('A' + g % 26));
            for (int k = 0; k < 3; ++k)
                write(desktop / ("copia " + std::to_string(g) + "-" + std::to_string(k) + ".pdf"), content);
        }
        for (int f = 0; f < 150; ++f) {
            fs::path p = desktop / ("carpeta " + std::to_string(f));
            for (int depth = 0; depth < 12; ++depth) {
                p /= "nivel" + std::to_string(depth);
                fs::create_directories(p);
                write(p / "a.txt", "x");
                write(p / "b.txt", "yy");
            }
        }
        for (auto it = fs::recursive_directory_iterator(desktop); it != fs::recursive_directory_iterator(); ++it)
            age(it->path());
        for (const auto& e : fs::directory_iterator(desktop)) {
            (void)e;
            ++items;
        }
    }
    ~Desk()
    {
        std::error_code ec;
        std::filesystem::remove_all(root, ec);
    }
    Desk(const Desk&) = delete;
    Desk& operator=(const Desk&) = delete;

    // Makes this home the process's own (HOME and the XDG data and config folders), so that no real
    // list or record is read or touched.
    void useAsHome() const
    {
        ::setenv("HOME", home.c_str(), 1);
        ::setenv("XDG_DATA_HOME", (home / ".local/share").c_str(), 1);
        ::setenv("XDG_CONFIG_HOME", (home / ".config").c_str(), 1);
    }

private:
    static void write(const std::filesystem::path& p, const std::string& content)
    {
        std::ofstream(p, std::ios::binary) << content;
    }
    static void age(const std::filesystem::path& p)
    {
        struct timespec t[2] = { { ::time(nullptr) - 365 * 86400, 0 }, { ::time(nullptr) - 365 * 86400, 0 } };
        ::utimensat(AT_FDCWD, p.c_str(), t, AT_SYMLINK_NOFOLLOW);
    }
};

} // namespace korvel::bench
