// The history log in a temporary HOME: the entry format, the summary and item lines, escaping, the
// switch, and writers that append at the same time.

#include "Korvel/fileops/HistoryLog.h"
#include "fixtures/TempHome.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>
#include <sstream>
#include <thread>

namespace korvel {
namespace {

namespace fs = std::filesystem;

// The member order matters: file is built from home, so home must be declared first.
struct LogHome {
    TempHome home;
    fs::path file = home.dataHome() / "Korvel" / "history.log";
    // The switch is global to the process. It is turned on before and after each use, so a test
    // that turns it off cannot silence the next one.
    LogHome() { FileOps::historyEnabled = true; }
    ~LogHome() { FileOps::historyEnabled = true; }
    std::vector<std::string> lines() const
    {
        // getline drops the line ends, and a final newline adds no empty line. A missing last
        // newline would therefore not show here, and has to be checked on the raw file.
        std::istringstream in(readTestFile(file));
        std::vector<std::string> out;
        for (std::string l; std::getline(in, l);)
            out.push_back(l);
        return out;
    }
};

// Group 1 is the text after the time stamp. regex_match needs the whole line to fit, so nothing
// may stand before the stamp.
const std::regex kStamp("\\[\\d{4}-\\d\\d-\\d\\dT\\d\\d:\\d\\d:\\d\\dZ\\] (.*)");

TEST(HistoryLog, SwitchedOffWritesNothingAndMakesNoFolder)
{
    LogHome h;
    FileOps::historyEnabled = false;
    FileOps::appendLog("nothing");
    FileOps::log("trash", {}, {});
    EXPECT_FALSE(fs::exists(h.home.dataHome() / "Korvel"));
}

TEST(HistoryLog, EntriesAreAppendedEachWithItsTime)
{
    LogHome h;
    EXPECT_EQ(FileOps::historyURL(), h.file);
    FileOps::appendLog("first");
    FileOps::appendLog("second\n  more\n  and more");
    auto lines = h.lines();
    // One line from the first entry and three from the second. Only the first line of an entry
    // carries a stamp.
    ASSERT_EQ(lines.size(), 4u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, kStamp));
    EXPECT_EQ(m[1].str(), "first");
    ASSERT_TRUE(std::regex_match(lines[1], m, kStamp));
    EXPECT_EQ(m[1].str(), "second");
    EXPECT_EQ(lines[2], "  more");
    EXPECT_EQ(lines[3], "  and more");
    EXPECT_EQ(readTestFile(h.file).back(), '\n');
}

TEST(HistoryLog, SummaryAndItemLines)
{
    LogHome h;
    FileOps::Outcome out;
    // Ids 99 and 77 have no target below. They still count in the summary, but get no item line
    // because no path is known for them: "2 done, 2 left alone" is followed by only one line of
    // each kind.
    out.done = {1, 99};
    out.failed = {{2, "Changed during the clean"}, {77, "No longer there"}};
    std::vector<FileOps::Target> targets {{1, "/d/first.txt", std::nullopt, {}}, {2, "/d/second.txt", std::nullopt, {}}};
    FileOps::log("trash", out, targets);
    FileOps::log("trash", {}, {});
    auto lines = h.lines();
    ASSERT_EQ(lines.size(), 4u);
    std::smatch m;
    ASSERT_TRUE(std::regex_match(lines[0], m, kStamp));
    EXPECT_EQ(m[1].str(), "trash: 2 done, 2 left alone");
    EXPECT_EQ(lines[1], "  done /d/first.txt");
    EXPECT_EQ(lines[2], "  left /d/second.txt (Changed during the clean)");
    ASSERT_TRUE(std::regex_match(lines[3], m, kStamp));
    EXPECT_EQ(m[1].str(), "trash: 0 done, 0 left alone");
}

TEST(HistoryLog, NamesCannotForgeLines)
{
    LogHome h;
    FileOps::Outcome out;
    out.done = {1};
    out.failed = {{2, "line one\nline two"}};
    // The first name holds a line break and then a complete, believable entry. Escaped, it stays
    // on its own item line, so the log has three lines: the summary and two items.
    std::vector<FileOps::Target> targets {{1, "/d/evil\n[2026-01-01T00:00:00Z] delete: 0 done", std::nullopt, {}},
                                          {2, "/d/tab\there", std::nullopt, {}}};
    FileOps::log("delete", out, targets);
    auto lines = h.lines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[1], "  done /d/evil\\n[2026-01-01T00:00:00Z] delete: 0 done");
    EXPECT_EQ(lines[2], "  left /d/tab\\there (line one\\nline two)");
}

TEST(HistoryLog, EscapingTable)
{
    // Valid UTF-8 stays as it is, and a backslash is doubled so that a literal "\n" in a name
    // differs from an escaped line break. Other control bytes and malformed sequences become \x
    // and two lower-case digits, byte by byte. U+0085 is valid UTF-8 but a line-breaking control,
    // so it is escaped too. The explicit length 13 keeps the text after the embedded null.
    const std::vector<std::pair<std::string, std::string>> cases {
        {"plain name.txt", "plain name.txt"},
        {"caf\xC3\xA9 \xF0\x9F\x90\x88.txt", "caf\xC3\xA9 \xF0\x9F\x90\x88.txt"},
        {"a\nb\rc\td", "a\\nb\\rc\\td"},
        {"back\\slash", "back\\\\slash"},
        {std::string("nul\0bell\x07" "del\x7F", 13), "nul\\x00bell\\x07del\\x7f"},
        {"bad\xFF\xC3(", "bad\\xff\\xc3("},
        {"next\xC2\x85line", "next\\xc2\\x85line"},
        {"overlong\xC0\xAF", "overlong\\xc0\\xaf"},
        {"surrogate\xED\xA0\x80", "surrogate\\xed\\xa0\\x80"},
    };
    for (const auto& [raw, escaped] : cases)
        EXPECT_EQ(FileOps::escapeForLog(raw), escaped) << raw;
}

TEST(HistoryLog, ConcurrentWritersNeverInterleave)
{
    LogHome h;
    constexpr int kThreads = 8, kEntries = 150;
    // Long entries of three lines make a split write likely to show, as another thread could get
    // in between the pieces.
    const std::string filler(3000, 'z');
    std::vector<std::thread> writers;
    for (int t = 0; t < kThreads; ++t) {
        writers.emplace_back([t, &filler] {
            for (int i = 0; i < kEntries; ++i) {
                std::string id = std::to_string(t) + "-" + std::to_string(i);
                FileOps::appendLog("entry " + id + "\n  " + id + " " + filler + "\n  end " + id);
            }
        });
    }
    for (auto& w : writers)
        w.join();
    auto lines = h.lines();
    ASSERT_EQ(lines.size(), static_cast<std::size_t>(3 * kThreads * kEntries));
    std::set<std::string> seen;
    // Stepping by three works only if the lines of an entry are adjacent. The id in the first line
    // must come back in the next two.
    for (std::size_t i = 0; i < lines.size(); i += 3) {
        std::smatch m;
        ASSERT_TRUE(std::regex_match(lines[i], m, kStamp)) << i;
        ASSERT_EQ(m[1].str().rfind("entry ", 0), 0u);
        const std::string id = m[1].str().substr(6);
        EXPECT_EQ(lines[i + 1], "  " + id + " " + filler);
        EXPECT_EQ(lines[i + 2], "  end " + id);
        seen.insert(id);
    }
    // 8 threads with 150 entries give 1200 different ids. Together with the count of 3600 lines,
    // this shows that no entry was lost or written twice.
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kThreads * kEntries));
}

TEST(HistoryLog, ALogThatCannotBeWrittenLosesTheEntryQuietly)
{
    LogHome h;
    // A plain file in the folder's place stops the log from being made even for root, whom
    // permission bits would not stop.
    writeTestFile(h.home.dataHome() / "Korvel", "a file where the folder should be");
    FileOps::appendLog("lost");
    EXPECT_EQ(readTestFile(h.home.dataHome() / "Korvel"), "a file where the folder should be");
}

} // namespace
} // namespace korvel
