// Hiding other programs on X11: the window manager's client list, each client's _NET_WM_PID,
// _NET_WM_WINDOW_TYPE and state, and the ICCCM iconify request sent to the root window.

#include "Korvel/platform/AppHiding.h"
#include "Korvel/platform/XcbEwmh.h"

#include <xcb/xcb.h>
#include <xcb/xcb_ewmh.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <cstring>
#include <optional>

namespace korvel::AppHiding {

namespace {

template <class T>
using Reply = XcbReply<T>;

constexpr std::uint32_t iconicState = 3; // ICCCM

// One connection to the X server, with the queries and requests that the functions below share.
// Callers check ok() first, since the constructor stops early without a connection. Queries wait
// for their reply, while iconify and deiconify only queue a request until flush().
class Session {
public:
    Session()
    {
        if (!m_x.ok())
            return;
        m_wmState = m_x.atom("WM_STATE");
        m_changeState = m_x.atom("WM_CHANGE_STATE");
        m_ok = m_wmState != XCB_ATOM_NONE && m_changeState != XCB_ATOM_NONE;
    }
    Session(const Session&) = delete;
    Session& operator=(const Session&) = delete;

    bool ok() const { return m_ok; }
    xcb_window_t root() const { return m_x.root(); }

    // A window manager that says it is there: the root's check window names itself.
    bool hasWindowManager()
    {
        xcb_window_t check = XCB_NONE;
        if (!xcb_ewmh_get_supporting_wm_check_reply(m_x.ewmh(), xcb_ewmh_get_supporting_wm_check(m_x.ewmh(), root()), &check, nullptr))
            return false;
        // The root's property can outlive the window manager that set it, so it is no proof by
        // itself. The named window must still exist and name itself: a root naming window 5 counts
        // only if window 5 also names 5.
        xcb_window_t self = XCB_NONE;
        return xcb_ewmh_get_supporting_wm_check_reply(m_x.ewmh(), xcb_ewmh_get_supporting_wm_check(m_x.ewmh(), check), &self, nullptr)
            && self == check;
    }

    std::vector<xcb_window_t> clients()
    {
        std::vector<xcb_window_t> out;
        xcb_ewmh_get_windows_reply_t list;
        if (xcb_ewmh_get_client_list_reply(m_x.ewmh(), xcb_ewmh_get_client_list(m_x.ewmh(), m_x.screenNumber()), &list, nullptr)) {
            // The list points into the reply, so the ids are copied before the wipe frees it.
            out.assign(list.windows, list.windows + list.windows_len);
            xcb_ewmh_get_windows_reply_wipe(&list);
        }
        return out;
    }

    std::optional<std::int64_t> pid(xcb_window_t w)
    {
        std::uint32_t value = 0;
        if (xcb_ewmh_get_wm_pid_reply(m_x.ewmh(), xcb_ewmh_get_wm_pid(m_x.ewmh(), w), &value, nullptr))
            return value;
        // None rather than 0, so that hideOthers puts the window in a group of its own instead of
        // under a process that does not exist.
        return std::nullopt;
    }

    // A normal window: no type, or a type list naming the normal type.
    bool isNormal(xcb_window_t w)
    {
        xcb_ewmh_get_atoms_reply_t types;
        if (!xcb_ewmh_get_wm_window_type_reply(m_x.ewmh(), xcb_ewmh_get_wm_window_type(m_x.ewmh(), w), &types, nullptr))
            return true;
        bool normal = types.atoms_len == 0;
        for (std::uint32_t i = 0; i < types.atoms_len; ++i)
            normal = normal || types.atoms[i] == m_x.ewmh()->_NET_WM_WINDOW_TYPE_NORMAL;
        xcb_ewmh_get_atoms_reply_wipe(&types);
        return normal;
    }

    bool exists(xcb_window_t w)
    {
        Reply<xcb_get_window_attributes_reply_t> attrs(
            xcb_get_window_attributes_reply(m_x.conn(), xcb_get_window_attributes(m_x.conn(), w), nullptr));
        return attrs != nullptr;
    }

    bool iconified(xcb_window_t w)
    {
        // Reads at most two 32-bit words, the first being the state. A first word of 3 answers at
        // once; 1 (normal) or a missing property leaves the answer to _NET_WM_STATE_HIDDEN below.
        Reply<xcb_get_property_reply_t> state(
            xcb_get_property_reply(m_x.conn(), xcb_get_property(m_x.conn(), 0, w, m_wmState, m_wmState, 0, 2), nullptr));
        if (state && state->format == 32 && xcb_get_property_value_length(state.get()) >= 4
            && *static_cast<const std::uint32_t*>(xcb_get_property_value(state.get())) == iconicState)
            return true;
        xcb_ewmh_get_atoms_reply_t states;
        if (!xcb_ewmh_get_wm_state_reply(m_x.ewmh(), xcb_ewmh_get_wm_state(m_x.ewmh(), w), &states, nullptr))
            return false;
        bool hidden = false;
        for (std::uint32_t i = 0; i < states.atoms_len; ++i)
            hidden = hidden || states.atoms[i] == m_x.ewmh()->_NET_WM_STATE_HIDDEN;
        xcb_ewmh_get_atoms_reply_wipe(&states);
        return hidden;
    }

    void iconify(xcb_window_t w)
    {
        xcb_client_message_event_t event {};
        event.response_type = XCB_CLIENT_MESSAGE;
        event.format = 32;
        event.window = w;
        event.type = m_changeState;
        event.data.data32[0] = iconicState;
        // Sent to the root with the substructure masks, the event reaches the window manager,
        // which selects them there; event.window tells it which window is meant.
        xcb_send_event(m_x.conn(), 0, root(), XCB_EVENT_MASK_SUBSTRUCTURE_REDIRECT | XCB_EVENT_MASK_SUBSTRUCTURE_NOTIFY,
                       reinterpret_cast<const char*>(&event));
    }

    // Mapping an iconified client is how ICCCM asks the window manager to show it again.
    void deiconify(xcb_window_t w) { xcb_map_window(m_x.conn(), w); }

    void flush() { xcb_aux_sync(); }

private:
    void xcb_aux_sync()
    {
        // The server handles a connection's requests in order, so waiting for this reply sends the
        // queued ones and shows that the server has taken them before the session ends. The
        // reply's content is not used.
        Reply<xcb_get_input_focus_reply_t> r(xcb_get_input_focus_reply(m_x.conn(), xcb_get_input_focus(m_x.conn()), nullptr));
    }
    XcbEwmh m_x;
    bool m_ok = false;
    xcb_atom_t m_wmState = XCB_ATOM_NONE;
    xcb_atom_t m_changeState = XCB_ATOM_NONE;
};

} // namespace

std::vector<Group> hideOthers(std::int64_t ownPid)
{
    Session s;
    if (!s.ok() || !s.hasWindowManager())
        return {};
    // Groups come out in ascending pid order, with the unowned windows last: clients A (pid 900),
    // B (pid 400), C (no pid) and D (pid 900) give {B}, {A, D}, {C}.
    std::map<std::int64_t, Group> byPid;
    std::vector<Group> unowned; // a window that does not say whose it is stands alone
    for (xcb_window_t w : s.clients()) {
        auto pid = s.pid(w);
        if (pid && *pid == ownPid)
            continue;
        if (!s.isNormal(w) || s.iconified(w))
            continue;
        if (pid)
            byPid[*pid].push_back(w);
        else
            unowned.push_back({ w });
    }
    std::vector<Group> groups;
    for (auto& [pid, windows] : byPid)
        groups.push_back(std::move(windows));
    for (auto& g : unowned)
        groups.push_back(std::move(g));
    // Sent only after the whole client list has been examined, so that iconifying one window
    // cannot change what is read about another.
    for (const Group& g : groups)
        for (std::uint32_t w : g)
            s.iconify(w);
    s.flush();
    return groups;
}

void hideAgain(const std::vector<Group>& groups)
{
    Session s;
    if (!s.ok() || !s.hasWindowManager())
        return;
    // The existence check matters here: iconified() is false for a window that is gone, which
    // would otherwise pass as shown.
    for (const Group& g : groups)
        for (std::uint32_t w : g)
            if (s.exists(w) && !s.iconified(w))
                s.iconify(w);
    s.flush();
}

// Unlike hiding, this does not ask for a window manager, because mapping a window is a plain X
// request. Windows already shown again are skipped.
void restore(const std::vector<Group>& groups)
{
    Session s;
    if (!s.ok())
        return;
    for (const Group& g : groups)
        for (std::uint32_t w : g)
            if (s.exists(w) && s.iconified(w))
                s.deiconify(w);
    s.flush();
}

bool isIconified(std::uint32_t window)
{
    Session s;
    return s.ok() && s.exists(window) && s.iconified(window);
}

} // namespace korvel::AppHiding
