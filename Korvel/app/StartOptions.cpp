/*
 * Turns the command line into settings in one pass: some options change the model, some the
 * process-wide switches, the rest fill `options` for the controller. The steps run in sequence on
 * shared state, so moving one can change what gets stored.
 */
#include "Korvel/app/StartOptions.h"

#include "Korvel/core/FileOpsTypes.h"

namespace korvel {

void applyStartOptions(const CommandLine& args, Model& model, StartOptions& options)
{
    if (args.has("--no-hide"))
        model.clearWindows = false;
    if (args.has("--auto"))
        options.autoDemo = true;
    options.updateTestLog = args.value("--update-test");
    if (args.has("--auto-putback"))
        options.autoPutBack = true;
    options.telemetryPath = args.value("--telemetry");
    if (args.has("--no-save"))
        Model::persists = false;
    // If either lookup yields nothing, the cat setting and the forced mood both stay as they were.
    if (auto raw = args.integer("--cat"))
        if (auto mood = CatActor::moodFromRaw(*raw)) {
            model.hasCat = true;
            options.forcedCatMood = mood;
        }
    if (auto root = args.value("--test-root")) {
        Model::persists = false;
        FileOps::historyEnabled = false;
        FileOps::mountHidden = true;
        // Made absolute once, so that the run reads the folder the user meant whatever the
        // working folder is later.
        std::error_code ec;
        // With `ec` passed, a failure doesn't throw; the path is then used as typed.
        auto absolute = std::filesystem::absolute(*root, ec);
        options.testRoot = ec ? std::filesystem::path(*root) : absolute;
        model.source = Source::real;
        // Read only under "--test-root"; alone, "--test-mode" changes nothing.
        if (auto raw = args.integer("--test-mode"))
            if (auto mode = cleanModeFromRaw(*raw))
                model.mode = *mode;
        model.skipFinalClick = true;
    }
}

} // namespace korvel
