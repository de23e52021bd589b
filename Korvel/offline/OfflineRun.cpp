// The headless run: a whole cleaning run of the sample desktop in simulation time, one video frame
// per two 1/120 s steps, with its dumps, its film and its scripted tests.

#include "Korvel/offline/Offline.h"

#include "Korvel/core/Dispatch.h"
#include "Korvel/offline/FilmWriter.h"
#include "Korvel/offline/Headless.h"
#include "Korvel/simulation/Sim.h"
#include "Korvel/stage/Renderer.h"
#include "Korvel/stage/Synth.h"
#include "Korvel/stage/Wallpaper.h"

#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>

namespace korvel::Offline {

namespace {

constexpr float stepDt = 1.0f / 120.0f;
constexpr float frameDt = 1.0f / 60.0f;
constexpr int soundPerFrame = 800; // 48 000 Hz / 60
constexpr std::int64_t filmBitRate = 11'000'000;

void say(const std::string& line)
{
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

// A Float as the lines print it: the shortest text that reads back as the same value.
std::string decimal(float v) { return fmt::format("{}", v); }

// The items the robot could still pull: free on the floor, not flying, not protected.
bool pullable(const Item& item)
{
    return !item.inBin && !item.inDock && item.flight == Flight::none && !item.icon.gone && !item.protected_;
}

// Starts a pull on two distant items: the label of the farthest and the icon of the next. With
// fewer than two pullable items it does nothing, and run() does not try again.
void farPull(Sim& sim)
{
    std::vector<Item*> free;
    for (Item& item : sim.items)
        if (pullable(item))
            free.push_back(&item);
    if (free.size() < 2)
        return;
    auto dist = [&](Vec2 p) { return std::hypot(p.x - sim.pos.x, p.y - sim.pos.y); };
    // Farthest first; items at equal distance keep their order in sim.items, so the choice is
    // repeatable.
    std::stable_sort(free.begin(), free.end(),
                     [&](const Item* a, const Item* b) { return dist(a->icon.pos) > dist(b->icon.pos); });
    Item& first = *free[0];
    Item& second = *free[1];
    // Measured before anything is set in motion, and cut to whole points, so 412.9 prints as 412.
    // The first distance is taken to the label, though the sort used the icon.
    const int d1 = int(dist(first.label.pos));
    const int d2 = int(dist(second.icon.pos));
    sim.detachLabel(first);
    sim.startIngest(first, BodyKey::label);
    sim.startIngest(second, BodyKey::icon);
    say(fmt::format("far pull from {} and {} points", d1, d2));
}

void phaseLine(const Sim& sim)
{
    const auto left = std::count_if(sim.items.begin(), sim.items.end(), [](const Item& i) { return Sim::remains(i); });
    say(fmt::format("{:6.1f}s  {}  left={} bin={} collected={}", double(sim.t), phaseName(sim.phase), left,
                    sim.binCount, sim.collected));
}

} // namespace

// The width of six counts the point and both decimals: 5 gives f_005.00.png, so names sort by time
// below 1000 s.
std::string dumpName(float t) { return fmt::format("f_{:06.2f}.png", double(t)); }

std::optional<Rect> dumpWindow(const Options& options, Vec2 pos, float heading, int W, int H)
{
    if (options.follow <= 0)
        return options.crop;
    const float f = static_cast<float>(options.follow);
    const Vec2 ahead = pos + Vec2 { std::cos(heading), std::sin(heading) } * 60.0f;
    // Centres the window on the point 60 points ahead of the robot; its height is 0.72 of its
    // width. With follow 400, scale 1 and the robot at (500, 400) heading 0, that point is (560,
    // 400) and the corner (360, 256).
    const Vec2 wanted = ahead * options.pixelScale - Vec2 { 0.5f * f, 0.36f * f };
    // Keeps the window inside the frame. If the window is the larger, max is negative and is the
    // answer whatever c is: 400 pixels in a 300-pixel frame start at -100, and crop() trims them
    // to 0 to 300.
    auto limit = [](float c, float max) {
        if (c > max)
            return max;
        if (c <= 0)
            return max < 0 ? max : 0.0f;
        return c;
    };
    return Rect { limit(wanted.x, float(W) - f), limit(wanted.y, float(H) - 0.72f * f), f, 0.72f * f };
}

// Each turn of the loop advances the simulation by one film frame, applies the scripted actions,
// draws the state they leave, then dumps and films the result.
void run(const Options& options)
{
    // Set-up.
    const Headless::ScreenFrame screen = Headless::firstScreen();
    const Vec2 size { float(screen.width), float(screen.height) };
    std::unique_ptr<Renderer> renderer;
    try {
        renderer = std::make_unique<Renderer>(Headless::device(), size);
    } catch (const RendererError& e) {
        throw OfflineError(e.what());
    }
    std::optional<Bitmap> floor;
    if (!options.plainFloor)
        floor = Wallpaper::capture({ int(screen.x), int(screen.y), int(screen.width), int(screen.height) });
    renderer->wall = renderer->texture(floor ? *floor : Wallpaper::fallback(size));

    // Shared: the simulation has it as its sound sink, and the loop below renders the film's sound
    // from it.
    auto synth = std::make_shared<Synth>();
    std::unique_ptr<Sim> sim = makeSim(options, size, *renderer, synth);
    Sim& s = *sim;

    const int W = static_cast<int>(size.x * options.pixelScale);
    const int H = static_cast<int>(size.y * options.pixelScale);
    auto target = Headless::renderTarget(W, H);

    std::unique_ptr<FilmWriter> film;
    if (options.videoPath) {
        FilmSettings settings;
        settings.width = W;
        settings.height = H;
        settings.bitRate = filmBitRate;
        settings.bt709 = true;
        settings.sound = true;
        film = FilmWriter::create(*options.videoPath, settings);
    }

    std::vector<float> dumps = options.dumpTimes;
    // Sorted because the loop looks only at the next pending time.
    std::sort(dumps.begin(), dumps.end());
    std::size_t nextDump = 0;
    const auto wallStart = std::chrono::steady_clock::now();

    std::int64_t frameIndex = 0;
    Phase lastPhase = s.phase;
    // Set on the first frame in done or tidied and not changed after that; the two delays below
    // count from it.
    std::optional<float> doneAt;
    // The far pull happens at most once: pending until its time has come.
    bool farPullPending = options.farPullAt.has_value();
    const float farPullAt = options.farPullAt.value_or(0.0f);
    std::optional<float> pickAt = options.catPickAt;
    std::array<float, soundPerFrame> left {}, right {};

    // The time limit is measured in whole frames (frame n ends at (n + 1)/60 s), not by Sim.t, which
    // sums 1/120 s steps in single precision and drifts below the true time: by Sim.t a two-second
    // film would get a 121st frame.
    auto filmTime = [&] { return double(frameIndex) / 60.0; };
    while (double(options.maxSeconds) > filmTime()) {
        s.step(stepDt);
        s.step(stepDt);
        pickTest(pickAt, s, options.catDropOnRobot);

        if (farPullPending && s.t >= farPullAt) {
            farPull(s);
            farPullPending = false;
        }
        if (s.phase != lastPhase) {
            phaseLine(s);
            lastPhase = s.phase;
        }
        if (s.phase == Phase::done || s.phase == Phase::tidied) {
            if (!doneAt)
                doneAt = s.t;
            // The scripted choice waits 0.5 s and is made only while nothing has been discarded;
            // putBack() comes after 2.6 s, which leaves about 2 s between them.
            if (options.choose && s.t - *doneAt > 0.5f && !s.discarded) {
                s.discard(*options.choose);
                say(fmt::format("chose {} bag {}", cleanModeName(*options.choose), decimal(s.bagFill)));
            }
            if (s.t - *doneAt > 2.6f) {
                say(fmt::format("before putback: discarded {} bag {} draining {}",
                                s.discarded ? cleanModeName(*s.discarded) : "none", decimal(s.bagFill), s.draining));
                s.putBack();
            }
        }

        // The frame is waited for below only when its pixels are read, by a dump or by the film.
        auto cb = renderer->queue->commandBuffer();
        renderer->encode(s, *target, *cb, frameDt);
        cb->commit();

        // At most one dump is taken in a frame, so a second time that is also due waits for the
        // next one. The file is named after the time asked for, not after s.t.
        if (nextDump < dumps.size() && s.t >= dumps[nextDump]) {
            cb->waitUntilCompleted();
            const float T = dumps[nextDump++];
            Bitmap picture = Headless::readBack(*target);
            if (auto window = dumpWindow(options, s.pos, s.heading, W, H))
                if (auto cut = Headless::crop(picture, window->x, window->y, window->width, window->height))
                    picture = *cut;
            Headless::writeImage(picture, std::filesystem::path(options.dumpDir) / dumpName(T), Headless::ImageFormat::png);
        } else if (film) {
            cb->waitUntilCompleted();
        }

        if (film) {
            // The answer can be ignored: after a failure appends do nothing, and finish() reports
            // it.
            film->appendFrame(target->readBGRA(), std::size_t(W) * 4, frameIndex);
            // The buffers are reused, so the last frame's sound is cleared before render().
            left.fill(0.0f);
            right.fill(0.0f);
            synth->render(soundPerFrame, left.data(), right.data());
            film->appendSound(left.data(), right.data(), soundPerFrame);
            // At most about 30 frames wait for the encoder; the main queue keeps turning meanwhile.
            while (!film->ready())
                dispatch::runMainFor(std::chrono::milliseconds(2));
        }
        ++frameIndex;

        // Tested after the dump and the film, so the finishing frame is still recorded.
        if (s.phase == Phase::finished)
            break;
        // Without a film nothing is left to do after the last dump. With no dumps asked for
        // either, the run goes on to its finish or the time limit.
        if (!film && !dumps.empty() && nextDump == dumps.size())
            break;
    }

    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
    say(fmt::format("end t={:.1f}s phase={} collected={}/{} wall={:.1f}s", double(s.t), phaseName(s.phase), s.collected,
                    s.items.size(), wall));
    if (film) {
        const FilmWriter::Status status = film->finish();
        // Printed before the throw, so a failed film still leaves its line; a completed one
        // without an error reads "video 2 ok".
        say(fmt::format("video {} {}", int(status), film->error().empty() ? std::string("ok") : film->error()));
        if (status != FilmWriter::Status::completed)
            throw FilmError(fmt::format("la película {} no se pudo escribir: {}", *options.videoPath, film->error()));
    }
}

} // namespace korvel::Offline
