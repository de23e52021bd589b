/*
 * Turns command-line flags into offline renders, films and sounds. Each mode checks its own flag
 * first and returns none before anything is built, then sets up the headless application if it
 * needs one, passes the output paths to the renderer and returns 0 when the calls come back. The
 * mood, drop and fight modes differ only in the clip lists they give to one shared helper.
 */
#include "Korvel/app/OfflineModes.h"

#include "Korvel/app/HeadlessApp.h"
#include "Korvel/offline/CatTest.h"
#include "Korvel/offline/ThanksVideo.h"

#include <limits>

namespace korvel::OfflineModes {

namespace {

// Checks the range before narrowing, so 3000000000 gives none instead of a wrapped number and the
// caller's default stays in force.
std::optional<int> asInt(std::optional<long long> v)
{
    if (!v || *v < std::numeric_limits<int>::min() || *v > std::numeric_limits<int>::max())
        return std::nullopt;
    return int(*v);
}

// Keeps "not given" apart from zero: none stays none, while a given 0 becomes a present 0.0f.
std::optional<float> asFloat(std::optional<double> v)
{
    if (!v)
        return std::nullopt;
    return float(*v);
}

} // namespace

// Most valued flags overwrite a field only when they yield a usable value, so the defaults of
// Offline::Options survive a missing flag. The video path, the cat pick and the far pull are
// assigned directly, because there none itself means the flag was absent.
Offline::Options renderOptions(const CommandLine& args)
{
    Offline::Options o;
    if (auto list = args.value("--dump"))
        for (double t : CommandLine::parseList(*list))
            o.dumpTimes.push_back(float(t));
    if (auto dir = args.value("--out"))
        o.dumpDir = *dir;
    o.videoPath = args.value("--video");
    if (auto s = asFloat(args.number("--seconds")))
        o.maxSeconds = *s;
    // A number that cleanModeFromRaw does not map leaves the default mode in place; --choose below
    // follows the same rule.
    if (auto m = args.integer("--mode"))
        if (auto mode = cleanModeFromRaw(*m))
            o.mode = *mode;
    o.skip = args.has("--skip");
    if (auto c = args.integer("--choose"))
        if (auto mode = cleanModeFromRaw(*c))
            o.choose = *mode;
    if (auto n = asInt(args.integer("--count")))
        o.count = *n;
    if (auto crop = args.value("--crop")) {
        auto v = CommandLine::parseList(*crop);
        // The crop is taken whole or not at all: a list of three or five numbers is ignored and
        // the default stays.
        if (v.size() == 4)
            o.crop = Offline::Rect { float(v[0]), float(v[1]), float(v[2]), float(v[3]) };
    }
    o.plainFloor = args.has("--plain-floor");
    if (auto m = args.integer("--cat"))
        o.catMood = CatActor::moodFromRaw(*m);
    o.catPickAt = asFloat(args.number("--cat-pick"));
    o.catDropOnRobot = args.has("--cat-on-robot");
    o.farPullAt = asFloat(args.number("--far-pull"));
    if (auto f = asInt(args.integer("--follow")))
        o.follow = *f;
    if (auto s = asFloat(args.number("--pixel-scale")))
        o.pixelScale = *s;
    return o;
}

std::optional<int> renderMode(const CommandLine& args)
{
    // Presence is enough here, unlike the modes below, which need a value before they run.
    if (!args.has("--dump") && !args.has("--video"))
        return std::nullopt;
    // Held in a local so that what ensure returns lives until the render is over.
    auto app = HeadlessApp::ensure(args);
    Offline::run(renderOptions(args));
    return 0;
}

std::optional<int> catTestMode(const CommandLine& args)
{
    auto folder = args.value("--cat-test");
    if (!folder)
        return std::nullopt;
    auto app = HeadlessApp::ensure(args);
    CatTest::stills(*folder);
    CatTest::clip(*folder + "/cat-style-test.mp4", false);
    CatTest::clip(*folder + "/cat-walk-closeup.mp4", true);
    return 0;
}

std::optional<int> catSoundsMode(const CommandLine& args)
{
    auto file = args.value("--cat-sounds");
    if (!file)
        return std::nullopt;
    CatTest::soundSampler(*file); // sound only: no application object, no display

    return 0;
}

namespace {

// One clip of a mood mode. The name starts with a slash because it is appended straight to the
// folder: "out" and "/drop-loaf.mp4" give "out/drop-loaf.mp4".
struct MoodClip {
    CatActor::Mood mood;
    float seconds;
    std::optional<float> pickAt;
    bool onRobot;
    const char* name;
};

// Renders the clips in list order, after the close-up fight clip when fightFirst is set. The
// list's backing array lives only until the call expression ends, so the clips must be used here
// and not stored.
std::optional<int> moodClips(const CommandLine& args, const char* flag, std::initializer_list<MoodClip> clips,
                             bool fightFirst = false)
{
    auto folder = args.value(flag);
    if (!folder)
        return std::nullopt;
    auto app = HeadlessApp::ensure(args);
    if (fightFirst)
        CatTest::fightClip(*folder + "/mood-swatter-closeup.mp4");
    for (const MoodClip& c : clips)
        CatTest::moodClip(c.mood, c.seconds, *folder + c.name, c.pickAt, c.onRobot);
    return 0;
}

using Mood = CatActor::Mood;

} // namespace

std::optional<int> catFightMode(const CommandLine& args)
{
    // The final true asks for the fight clip first, so this mode makes mood-swatter-closeup.mp4
    // and then mood-swatter.mp4.
    return moodClips(args, "--cat-fight", { { Mood::swatter, 30, std::nullopt, false, "/mood-swatter.mp4" } }, true);
}

std::optional<int> catDropsMode(const CommandLine& args)
{
    return moodClips(args, "--cat-drops",
                     { { Mood::loaf, 24, 11.0f, true, "/drop-loaf.mp4" }, { Mood::swatter, 20, 9.0f, true, "/drop-swatter.mp4" } });
}

std::optional<int> catMoodsMode(const CommandLine& args)
{
    return moodClips(args, "--cat-moods",
                     { { Mood::supervisor, 18, 9.0f, false, "/mood-supervisor.mp4" },
                       { Mood::loaf, 24, std::nullopt, false, "/mood-loaf.mp4" },
                       { Mood::rider, 34, std::nullopt, false, "/mood-rider.mp4" },
                       { Mood::saboteur, 24, std::nullopt, false, "/mood-saboteur.mp4" },
                       { Mood::coward, 40, std::nullopt, false, "/mood-coward.mp4" } });
}

std::optional<int> thanksVideoMode(const CommandLine& args)
{
    auto file = args.value("--thanks-video");
    if (!file)
        return std::nullopt;
    auto app = HeadlessApp::ensure(args);
    // --frames is optional: without it, render receives none for the stills folder and the film is
    // still requested.
    ThanksVideo::render(*file, args.value("--frames"));
    return 0;
}

std::optional<int> exportArtMode(const CommandLine& args)
{
    auto folder = args.value("--export-art");
    if (!folder)
        return std::nullopt;
    auto app = HeadlessApp::ensure(args);
    Offline::exportArt(*folder);
    return 0;
}

} // namespace korvel::OfflineModes
