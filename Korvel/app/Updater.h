#pragma once
// The software-update framework as the application uses it: an updater that can be created
// unstarted with a delegate, started (which may fail), and asked for a background check; it reports
// through six delegate callbacks. Plumeta has no update feed: its one implementation,
// NoFeedUpdater, never downloads or installs anything and answers every allowed check with "no
// update".

#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace korvel {

class Updater {
public:
    // The kinds of check: asked for by the user, scheduled in the background, or a silent probe.
    enum class CheckKind { userInitiated, background, probe };

    struct Item {
        std::string displayVersion;
    };

    struct Error {
        std::string domain;
        int code = 0;
        std::string description;
    };

    // Called on the main thread, in the order of a check.
    class Delegate {
    public:
        virtual ~Delegate() = default;
        // None allows the check; an error refuses it.
        virtual std::optional<Error> mayCheck(CheckKind kind) = 0;
        virtual void foundUpdate(const Item& item) = 0;
        virtual void noUpdate() = 0;
        virtual void downloaded(const Item& item) = 0;
        virtual void aborted(const Error& error) = 0;
        // True would take the installation over; `installNow` installs at once.
        virtual bool willInstallOnQuit(const Item& item, std::function<void()> installNow) = 0;
    };

    virtual ~Updater() = default;
    // Starts the updater; the error's description when it cannot start.
    virtual std::optional<std::string> start() = 0;
    // Asks for one check in the background; the answer comes later through the delegate.
    virtual void checkInBackground() = 0;
};

using UpdaterFactory = std::function<std::unique_ptr<Updater>(Updater::Delegate&)>;

// The updater without a feed. A background check asks the delegate whether it may run and, on the
// main queue, reports "no update" (or "aborted" with the refusal).
class NoFeedUpdater final : public Updater {
public:
    explicit NoFeedUpdater(Delegate& delegate) : m_delegate(delegate) {}
    std::optional<std::string> start() override;
    void checkInBackground() override;

private:
    Delegate& m_delegate;
    bool m_started = false;
};

} // namespace korvel
