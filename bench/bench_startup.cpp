// SPDX-License-Identifier: MIT
// wenlo's start-up, from spawning the real executable to its first main window shown on
// the desktop DISPLAY names, with every plug-in against the same host with none. The two
// kinds of run take turns in pairs (none, all, all, none, ...), so that a change in the
// machine's load falls on both of a pair alike; the counters give the median of each kind,
// and the median of the pairs' ratios with its 95 % interval. Single pairs range widely
// (0.7 to 1.8 on a busy machine): a verdict needs many of them and the interval.
// Shown means: the window manager lists a window of the process (_NET_WM_PID) and the
// server reports it viewable.
#include "stats.h"
#include "wenloprocess.h"

#include <benchmark/benchmark.h>

#include <QDir>

#include <xcb/xcb.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <poll.h>
#include <set>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

template<typename T> using Reply = std::unique_ptr<T, decltype(&std::free)>;

class Desktop {
public:
    Desktop() : m_conn(xcb_connect(nullptr, nullptr))
    {
        if (xcb_connection_has_error(m_conn))
            return;
        m_root = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data->root;
        const uint32_t mask = XCB_EVENT_MASK_PROPERTY_CHANGE;
        xcb_change_window_attributes(m_conn, m_root, XCB_CW_EVENT_MASK, &mask);
        m_clientList = atom("_NET_CLIENT_LIST");
        m_pid = atom("_NET_WM_PID");
        xcb_flush(m_conn);
        m_ok = m_clientList && m_pid;
    }
    ~Desktop() { xcb_disconnect(m_conn); }

    bool ok() const { return m_ok; }

    // Waits until a window of `pid` is listed by the window manager and viewable.
    bool waitShown(pid_t pid, std::chrono::milliseconds timeout)
    {
        const auto end = Clock::now() + timeout;
        std::set<xcb_window_t> watched;
        while (Clock::now() < end) {
            for (xcb_window_t w : clients()) {
                if (!watched.count(w) && pidOf(w) == uint32_t(pid)) {
                    watched.insert(w);
                    const uint32_t mask = XCB_EVENT_MASK_STRUCTURE_NOTIFY;
                    xcb_change_window_attributes(m_conn, w, XCB_CW_EVENT_MASK, &mask);
                }
            }
            for (xcb_window_t w : watched) {
                if (viewable(w))
                    return true;
            }
            // Anything that happens next: a property of the root (the client list) or a
            // watched window mapped.
            pollfd fd{xcb_get_file_descriptor(m_conn), POLLIN, 0};
            if (xcb_generic_event_t* e = xcb_poll_for_event(m_conn)) {
                std::free(e);
                continue;
            }
            const auto left
                = std::chrono::duration_cast<std::chrono::milliseconds>(end - Clock::now());
            if (poll(&fd, 1, int(std::max<long long>(1, left.count()))) < 0)
                return false;
            while (xcb_generic_event_t* e = xcb_poll_for_event(m_conn))
                std::free(e);
            if (xcb_connection_has_error(m_conn))
                return false;
        }
        return false;
    }

private:
    xcb_atom_t atom(const char* name)
    {
        Reply<xcb_intern_atom_reply_t> r(
            xcb_intern_atom_reply(
                m_conn, xcb_intern_atom(m_conn, 1, uint16_t(std::strlen(name)), name), nullptr),
            &std::free);
        return r ? r->atom : xcb_atom_t(XCB_ATOM_NONE);
    }

    std::vector<xcb_window_t> clients()
    {
        Reply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(
                m_conn, xcb_get_property(m_conn, 0, m_root, m_clientList, XCB_ATOM_WINDOW, 0, 4096),
                nullptr),
            &std::free);
        if (!r || r->format != 32)
            return {};
        const auto* ids = static_cast<const xcb_window_t*>(xcb_get_property_value(r.get()));
        return {ids, ids + xcb_get_property_value_length(r.get()) / 4};
    }

    uint32_t pidOf(xcb_window_t w)
    {
        Reply<xcb_get_property_reply_t> r(
            xcb_get_property_reply(
                m_conn, xcb_get_property(m_conn, 0, w, m_pid, XCB_ATOM_CARDINAL, 0, 1), nullptr),
            &std::free);
        if (!r || r->format != 32 || xcb_get_property_value_length(r.get()) < 4)
            return 0;
        return *static_cast<const uint32_t*>(xcb_get_property_value(r.get()));
    }

    bool viewable(xcb_window_t w)
    {
        Reply<xcb_get_window_attributes_reply_t> r(
            xcb_get_window_attributes_reply(m_conn, xcb_get_window_attributes(m_conn, w), nullptr),
            &std::free);
        return r && r->map_state == XCB_MAP_STATE_VIEWABLE;
    }

    xcb_connection_t* m_conn;
    xcb_window_t m_root = 0;
    xcb_atom_t m_clientList = 0;
    xcb_atom_t m_pid = 0;
    bool m_ok = false;
};

// Milliseconds from spawning wenlo until its main window is shown, or a negative value.
double startOnce(Desktop& desktop, bool withPlugins)
{
    benchproc::WenloProcess run;
    run.probe = false;
    if (withPlugins)
        run.args = {QStringLiteral("--plugins"), QStringLiteral(WENLO_PLUGIN_DIR)};
    else
        run.args = {QStringLiteral("--no-plugins")};
    if (!benchproc::spawn(&run))
        return -1;
    const bool shown = desktop.waitShown(run.pid, std::chrono::seconds(20));
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - run.spawned).count();
    benchproc::stop({&run});
    return shown ? ms : -1;
}

// Each iteration is one pair of runs; the order within a pair changes every time.
void BM_StartUp(benchmark::State& state)
{
    Desktop desktop;
    if (!desktop.ok()) {
        state.SkipWithError("needs an X display with a window manager (tools/bench starts one)");
        return;
    }
    std::vector<double> none;
    std::vector<double> all;
    std::vector<double> ratios;
    bool noneFirst = true;
    for (auto _ : state) {
        double pair[2];
        for (int k = 0; k < 2; ++k) {
            const bool withPlugins = (k == 0) != noneFirst;
            pair[withPlugins] = startOnce(desktop, withPlugins);
        }
        noneFirst = !noneFirst;
        if (pair[0] < 0 || pair[1] < 0) {
            state.SkipWithError("wenlo did not show its main window");
            return;
        }
        none.push_back(pair[0]);
        all.push_back(pair[1]);
        ratios.push_back(pair[1] / pair[0]);
        state.SetIterationTime((pair[0] + pair[1]) / 1000.0);
    }
    const benchstats::Interval interval = benchstats::medianInterval(ratios);
    state.counters["none ms"] = benchstats::median(none);
    state.counters["all ms"] = benchstats::median(all);
    state.counters["ratio"] = benchstats::median(ratios);
    state.counters["ratio low"] = interval.low;
    state.counters["ratio high"] = interval.high;
    state.counters["pairs"] = double(ratios.size());
    state.counters["plugins"] = double(QDir(QStringLiteral(WENLO_PLUGIN_DIR))
                                           .entryList({QStringLiteral("*.so")}, QDir::Files)
                                           .size());
}

} // namespace

// One repetition of many pairs: the interval comes from the pairs themselves.
BENCHMARK(BM_StartUp)
    ->UseManualTime()
    ->Iterations(120)
    ->Repetitions(1)
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
