#pragma once
// The one observable state the shell and the control panel share. The panel only reads it and calls
// its action closures; the shell (AppController and its run flow) writes it and installs the
// closures once the application has launched. Every published member tells its observers on each
// assignment (see Published.h), and the whole model's `changed` publisher follows every one of them.
//
// Three settings live in the user defaults: `mode` ("afterClean"), `hasCat` and `skipFinalClick`.
// They are read once when the model is made and written by every assignment while Model::persists
// is true. Nothing else in the model writes the store.
//
// The model belongs to the main thread: no lock. It keeps only a weak reference to the running
// simulation, so it never keeps one alive.

#include "Korvel/app/Published.h"
#include "Korvel/core/DesktopEntry.h"
#include "Korvel/platform/UserDefaults.h"
#include "Korvel/simulation/SimRecords.h"

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace korvel {

class Sim;

// Where the next run's desktop comes from.
enum class Source : int { sample = 0, real = 1 };
inline constexpr Source allSources[] { Source::sample, Source::real };
// 0 or 1; any other value gives none.
std::optional<Source> sourceFromRaw(long long raw);

// The one-time support card.
enum class SupportCard { hidden, asking, thanked };

// The result card.
struct RunResult {
    std::string title;
    std::optional<std::string> detail;
    bool canUndo = false;
    bool isError = false;
    bool operator==(const RunResult&) const = default;
};

// One row of the review list: one active item of the run.
struct ReviewRow {
    int index = 0;       // the item's index in the run, its key in `destinos`
    std::string name;    // the name shown
    std::string motivo;  // the reason of its classification
    bool disco = false;  // the item is a mounted disk image
    bool operator==(const ReviewRow&) const = default;
};

// The user-defaults keys the model keeps.
namespace ModelKeys {
inline constexpr std::string_view afterClean = "afterClean";
inline constexpr std::string_view hasCat = "hasCat";
inline constexpr std::string_view skipFinalClick = "skipFinalClick";
inline constexpr std::string_view supportCardShown = "supportCardShown";
} // namespace ModelKeys

class Model final {
public:
    enum class Stage { ready, preparing, running, finished };

    // Restores the settings from `store` (the user's own by default) and writes nothing.
    explicit Model(UserDefaults store = UserDefaults::standard());
    Model(const Model&) = delete;
    Model& operator=(const Model&) = delete;

    // While true, assigning `mode`, `hasCat` or `skipFinalClick` writes the user defaults (and the
    // support-card offer records itself). Set false by the no-save and test-root options and the
    // panel snapshots; nothing sets it back.
    static inline bool persists = true;

    // Announces every change of any published member, after the member's own observers.
    ChangePublisher changed;

    Published<Stage> stage { Stage::ready };
    Published<Source> source { Source::sample };
    Published<CleanMode> mode { CleanMode::delete_ };
    Published<bool> hasCat { false };
    Published<bool> skipFinalClick { false };
    Published<std::optional<CleanMode>> outcome;
    Published<bool> realRun { false };
    Published<bool> applying { false };
    Published<std::optional<int>> deleteCountdown;
    Published<std::optional<RunResult>> result;
    Published<SupportCard> supportCard { SupportCard::hidden };
    Published<std::map<int, Destino>> destinos;
    Published<std::string> busqueda;
    Published<std::string> carpetaArchivo;
    std::function<void()> abrirCatalogo = [] {};
    std::function<void()> elegirArchivo = [] {};
    Published<std::set<int>> diskIndices;
    Published<bool> reviewOpen { false };
    Published<std::int64_t> fileBytes { 0 };
    Published<int> folderCount { 0 };
    Published<int> leftAlone { 0 };
    Published<bool> usesICloud { false };
    std::vector<ReviewRow> reviewRows;
    Published<bool> clearWindows { true };
    Published<bool> muted { false };
    Published<int> prepared { 0 };
    Published<int> prepareTotal { 0 };
    Published<std::optional<std::string>> note;
    Published<std::string> status;
    Published<Phase> phase { Phase::dropping };
    Published<bool> paused { false };
    Published<float> battery { 1.0f };
    Published<float> bin { 0.0f };
    Published<int> collected { 0 };
    Published<std::int64_t> collectedBytes { 0 };
    Published<int> total { 0 };
    Published<std::int64_t> totalBytes { 0 };
    Published<float> runTime { 0.0f };
    Published<int> mapTick { 0 };
    std::weak_ptr<Sim> sim;
    std::function<void()> start = [] {};
    std::function<void()> togglePause = [] {};
    std::function<void()> stop = [] {};
    std::function<void()> putBack = [] {};
    std::function<void(CleanMode)> choose = [](CleanMode) {};
    std::function<void()> cancelCountdown = [] {};
    std::function<void()> about = [] {};
    std::function<void()> undo = [] {};
    std::function<void()> dismissResult = [] {};
    // A page's address opens that page and thanks; none hides the card.
    std::function<void(std::optional<std::string>)> support = [](std::optional<std::string>) {};
    std::function<void()> sendHome = [] {};

    // The keys of `destinos` whose destination is "dejar", computed on every read.
    std::set<int> excluded() const;

    // The store the settings are read from and written to.
    const UserDefaults& store() const { return m_store; }

private:
    template <typename T>
    void own(Published<T>& member) { member.setOwner(&changed); }

    UserDefaults m_store;
};

// The mode stored under "afterClean": delete when absent, not an integer, or outside 0 to 2.
CleanMode storedMode(const UserDefaults& store);

// The archive folder as the panel shows it: its path, the home folder as "~".
std::string carpetaArchivoShown();

} // namespace korvel
