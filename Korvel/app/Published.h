#pragma once
// A published value: a stored value that tells its observers each time it is assigned. The panel
// observes the model through these without a toolkit event loop: a callback runs synchronously on
// the assigning (main) thread, after the new value is stored, with that value.
//
// Every assignment publishes, also one that does not change the value: the model's settings must be
// written on every assignment, and a redraw of an unchanged value costs nothing that matters.
//
// Observers hold a Subscription; destroying it (or calling cancel()) removes the callback, also from
// inside a callback. A Subscription may outlive the value it watches. Not thread-safe: the model
// belongs to the main thread.

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace korvel {

namespace detail {

// The callbacks of one publisher, kept behind a shared pointer so that a Subscription can outlive it.
struct Observers {
    std::map<std::uint64_t, std::function<void()>> callbacks;
    std::uint64_t next = 1;

    // Runs the callbacks registered now; one removed by an earlier callback of this round is skipped.
    void notify()
    {
        std::vector<std::uint64_t> ids;
        ids.reserve(callbacks.size());
        for (const auto& [id, callback] : callbacks)
            ids.push_back(id);
        for (auto id : ids) {
            auto found = callbacks.find(id);
            if (found == callbacks.end())
                continue;
            auto callback = found->second; // it may cancel itself while it runs
            callback();
        }
    }
};

} // namespace detail

class Subscription {
public:
    Subscription() = default;
    Subscription(std::weak_ptr<detail::Observers> owner, std::uint64_t id) : m_owner(std::move(owner)), m_id(id) {}
    Subscription(Subscription&& other) noexcept { *this = std::move(other); }
    Subscription& operator=(Subscription&& other) noexcept
    {
        if (this != &other) {
            cancel();
            m_owner = std::move(other.m_owner);
            m_id = std::exchange(other.m_id, 0);
        }
        return *this;
    }
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { cancel(); }

    void cancel()
    {
        if (auto owner = m_owner.lock())
            owner->callbacks.erase(m_id);
        m_owner.reset();
        m_id = 0;
    }

private:
    std::weak_ptr<detail::Observers> m_owner;
    std::uint64_t m_id = 0;
};

// A change announcement without a value: the model's "something changed" publisher.
class ChangePublisher {
public:
    [[nodiscard]] Subscription subscribe(std::function<void()> callback)
    {
        auto id = m_observers->next++;
        m_observers->callbacks.emplace(id, std::move(callback));
        return Subscription(m_observers, id);
    }
    void publish() { m_observers->notify(); }

private:
    std::shared_ptr<detail::Observers> m_observers = std::make_shared<detail::Observers>();
};

template <typename T>
class Published {
public:
    Published() = default;
    explicit Published(T initial) : m_value(std::move(initial)) {}
    Published(const Published&) = delete;
    Published& operator=(const Published&) = delete;

    const T& get() const { return m_value; }
    operator const T&() const { return m_value; }
    const T* operator->() const { return &m_value; }

    // Stores the value, runs the stored hook (the model's persistence), then the observers of this
    // value, then the whole model's.
    void set(T value)
    {
        m_value = std::move(value);
        published();
    }
    Published& operator=(T value)
    {
        set(std::move(value));
        return *this;
    }
    // Changes the value in place (an entry of a dictionary) and publishes once.
    template <typename F>
    void mutate(F&& change)
    {
        std::forward<F>(change)(m_value);
        published();
    }

    // `callback` gets the new value after every assignment.
    [[nodiscard]] Subscription subscribe(std::function<void(const T&)> callback)
    {
        return m_changes.subscribe([this, callback = std::move(callback)] { callback(m_value); });
    }

    // Wiring done once by the owner: a hook that runs after each store, and the owner's publisher.
    void setAfterStore(std::function<void(const T&)> hook) { m_afterStore = std::move(hook); }
    void setOwner(ChangePublisher* owner) { m_owner = owner; }

private:
    void published()
    {
        if (m_afterStore)
            m_afterStore(m_value);
        m_changes.publish();
        if (m_owner)
            m_owner->publish();
    }

    T m_value {};
    std::function<void(const T&)> m_afterStore;
    ChangePublisher m_changes;
    ChangePublisher* m_owner = nullptr;
};

} // namespace korvel
