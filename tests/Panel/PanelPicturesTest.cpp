// The panel drawn in each stage from a hand-filled model, at two pixels per point, written as PNG
// files into panel-pictures/ of the build folder, where a person looks at them.
#include "Korvel/Panel/PanelView.h"
#include "Korvel/Panel/PanelSamples.h"
#include "support/PanelSupport.h"

#include <gtest/gtest.h>

#include <QImage>

#include <filesystem>
#include <functional>

using namespace korvel;
using namespace korvel::paneltest;

namespace {

// Creates the folder, parents included, on each call and does nothing if it is already there. It
// has to run before the save, because QImage::save creates no folders and would just return false.
std::filesystem::path picturesDir()
{
    auto dir = std::filesystem::path(PLUMETA_BINARY_DIR) / "panel-pictures";
    std::filesystem::create_directories(dir);
    return dir;
}

// One picture. The file name also yields the test's name, so it must be unique; fill turns the
// fixture's model into the state to draw and passes the sim on where a sample needs it.
struct Stage {
    const char* file;
    std::function<void(Model&, const std::shared_ptr<Sim>&)> fill;
};

class PanelPictures : public testing::TestWithParam<Stage> {};

} // namespace

TEST_P(PanelPictures, RendersAtTwicePointSize)
{
    Fixture f;
    auto sim = sampleSim();
    // The model has to be filled before the panel is rendered and before the second view below is
    // built, so that both show the same state.
    GetParam().fill(*f.model, sim);
    QImage image = renderPanel(*f.model, 2);
    ASSERT_FALSE(image.isNull());
    // A second panel for the same model gives the expected height. WA_DontShowOnScreen lets show()
    // lay the widgets out without putting a window on screen.
    PanelView view(*f.model);
    view.setAttribute(Qt::WA_DontShowOnScreen);
    view.show();
    // Two pixels per point: a panel 372 points wide must give an image 744 pixels wide.
    EXPECT_EQ(image.width(), 2 * 372);
    EXPECT_EQ(image.height(), 2 * view.sizeHint().height());
    // The panel's dark background fills the corners.
    EXPECT_EQ(QColor(image.pixel(2, image.height() - 2)).red(), 23);
    EXPECT_TRUE(image.save(QString::fromStdString((picturesDir() / GetParam().file).string()), "PNG"));
}

// Each lambda sets only what its picture needs. Where a PanelSamples call is used it comes first,
// and the lines after it adjust what it filled in; the other way round the sample could overwrite
// them.
INSTANTIATE_TEST_SUITE_P(
    Panel, PanelPictures,
    testing::Values(
        Stage { "ready_sample.png", [](Model& m, auto&) { m.mode = CleanMode::delete_; m.skipFinalClick = true; } },
        Stage { "ready_real.png", [](Model& m, auto&) {
                   m.source = Source::real;
                   m.mode = CleanMode::trash;
                   m.note = std::string("No he podido leer tu escritorio: uso el desorden de muestra.");
               } },
        Stage { "preparing.png", [](Model& m, auto&) { m.stage = Model::Stage::preparing; m.prepared = 17; m.prepareTotal = 42; } },
        Stage { "running.png", [](Model& m, auto& sim) { PanelSamples::running(m, sim); } },
        Stage { "scanning.png", [](Model& m, auto& sim) { PanelSamples::running(m, sim); m.phase = Phase::scanning; m.bin = 0.9f; m.paused = true; } },
        Stage { "decision.png", [](Model& m, auto& sim) { PanelSamples::decision(m, sim); } },
        Stage { "decision_trash.png", [](Model& m, auto& sim) {
                   PanelSamples::decision(m, sim);
                   m.mode = CleanMode::trash;
                   // The disk images are marked twice, by index here and by the disco flag on the
                   // same rows; keep the two in step.
                   m.diskIndices = std::set<int> { 10, 11 };
                   m.reviewRows[10].name = "Figma Installer (imagen de disco)";
                   m.reviewRows[10].disco = true;
                   // Tags and an ampersand in a name make it visible in the picture if text is
                   // ever taken as markup or as a mnemonic.
                   m.reviewRows[11].name = "Tom & Jerry <b>(imagen de disco)</b>";
                   m.reviewRows[11].disco = true;
                   m.reviewRows[1].name = "Tom & Jerry <b>negrita</b> y un nombre muy largo que no cabe en la fila.txt";
                   m.destinos.mutate([](auto& d) { d.insert_or_assign(3, Destino(Destino::dejar)); });
               } },
        Stage { "decision_disks.png", [](Model& m, auto& sim) {
                   PanelSamples::decision(m, sim);
                   m.diskIndices = std::set<int> { 1, 2 };
                   m.reviewRows[1].name = "Figma Installer (imagen de disco)";
                   m.reviewRows[1].disco = true;
                   m.reviewRows[2].name = "Xcode 27 beta (imagen de disco)";
                   m.reviewRows[2].disco = true;
                   // Of the two disk images only row 2 is set to stay, so the picture holds one of
                   // each kind.
                   m.destinos.mutate([](auto& d) { d.insert_or_assign(2, Destino(Destino::dejar)); });
               } },
        Stage { "decision_sample.png", [](Model& m, auto& sim) { PanelSamples::running(m, sim); m.phase = Phase::done; m.mode = CleanMode::trash; } },
        Stage { "summary_sample.png", [](Model& m, auto& sim) { PanelSamples::running(m, sim); m.phase = Phase::tidied; m.outcome = CleanMode::trash; } },
        Stage { "countdown.png", [](Model& m, auto& sim) {
                   PanelSamples::running(m, sim);
                   m.phase = Phase::done;
                   m.realRun = true;
                   // With the final click skipped a finished real run shows no controls by itself;
                   // the countdown set below is what brings them up.
                   m.skipFinalClick = true;
                   m.deleteCountdown = 7;
               } },
        Stage { "applying.png", [](Model& m, auto& sim) { PanelSamples::running(m, sim); m.phase = Phase::done; m.applying = true; m.outcome = CleanMode::delete_; } },
        Stage { "result.png", [](Model& m, auto&) { PanelSamples::result(m); } },
        Stage { "result_error.png", [](Model& m, auto&) {
                   m.result = RunResult { "No se pudo deshacer", std::nullopt, false, true };
               } },
        Stage { "support.png", [](Model& m, auto&) { PanelSamples::result(m); m.supportCard = SupportCard::asking; } },
        Stage { "support_settings.png", [](Model& m, auto&) { m.supportCard = SupportCard::asking; } },
        Stage { "thanks.png", [](Model& m, auto&) { PanelSamples::result(m); m.supportCard = SupportCard::thanked; } }),
    [](const auto& info) {
        // GoogleTest accepts only letters, digits and underscores in these names, so everything
        // from the first dot is cut: "ready_sample.png" becomes "ready_sample".
        std::string name = info.param.file;
        return name.substr(0, name.find('.'));
    });
