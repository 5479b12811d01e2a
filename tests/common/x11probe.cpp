// SPDX-License-Identifier: MIT
#include "x11probe.h"

#include <QGuiApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QtCore/qtestsupport_core.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

namespace x11probe {

namespace {

// xcb hands out replies from malloc, so they have to go back through std::free; as a unique_ptr
// deleter this happens on early returns too.
struct Free {
    void operator()(void* p) const { std::free(p); }
};

// Sends the request and blocks for its reply. The null error argument turns an X error, such as a
// bad window, into a null reply. The length 4096 counts 32-bit units, so at most 16384 bytes come
// back. A property that is absent gives a non-null reply of format 0, which is why callers test
// the format as well as the pointer.
std::unique_ptr<xcb_get_property_reply_t, Free> property(xcb_window_t window, const char* name,
                                                         xcb_atom_t type)
{
    return std::unique_ptr<xcb_get_property_reply_t, Free>(xcb_get_property_reply(
        connection(), xcb_get_property(connection(), 0, window, atom(name), type, 0, 4096),
        nullptr));
}

// One round trip per atom. The name in the reply has no terminating zero, so its length must be
// passed along.
QString atomName(xcb_atom_t a)
{
    std::unique_ptr<xcb_get_atom_name_reply_t, Free> reply(
        xcb_get_atom_name_reply(connection(), xcb_get_atom_name(connection(), a), nullptr));
    if (!reply)
        return QString();
    return QString::fromLatin1(xcb_get_atom_name_name(reply.get()),
                               xcb_get_atom_name_name_length(reply.get()));
}

// Finds the first "label: number" in a tool's output, or gives -1 when there is none. The match is
// case-sensitive, so "Width" does not hit the line "Border width: 2".
int field(const QString& text, const QString& label)
{
    const QRegularExpression re(QRegularExpression::escape(label)
                                + QStringLiteral(":\\s*(-?\\d+)"));
    const QRegularExpressionMatch m = re.match(text);
    return m.hasMatch() ? m.captured(1).toInt() : -1;
}

} // namespace

// Borrowed from Qt, which keeps ownership: don't disconnect it. It needs a QGuiApplication on the
// xcb platform, since the native interface is null on others.
xcb_connection_t* connection()
{
    return qGuiApp->nativeInterface<QNativeInterface::QX11Application>()->connection();
}

// The iterator starts at the first screen, the same one the "_S0" selections below belong to.
xcb_window_t root()
{
    return xcb_setup_roots_iterator(xcb_get_setup(connection())).data->root;
}

// The 0 is only_if_exists: an unknown name is created on the server, so XCB_ATOM_NONE means that
// the request failed, not that nobody uses the name.
xcb_atom_t atom(const char* name)
{
    std::unique_ptr<xcb_intern_atom_reply_t, Free> reply(xcb_intern_atom_reply(
        connection(), xcb_intern_atom(connection(), 0, uint16_t(std::strlen(name)), name),
        nullptr));
    return reply ? reply->atom : xcb_atom_t(XCB_ATOM_NONE);
}

QStringList wmState(xcb_window_t window)
{
    QStringList names;
    auto reply = property(window, "_NET_WM_STATE", XCB_ATOM_ATOM);
    // A missing property has format 0 and so ends here as an empty list, the same answer as for a
    // failed request.
    if (!reply || reply->format != 32)
        return names;
    const auto* atoms = static_cast<const xcb_atom_t*>(xcb_get_property_value(reply.get()));
    for (uint32_t i = 0; i < reply->value_len; ++i)
        names << atomName(atoms[i]);
    return names;
}

QList<quint32> cardinals(xcb_window_t window, const char* name)
{
    QList<quint32> values;
    auto reply = property(window, name, XCB_ATOM_CARDINAL);
    if (!reply || reply->format != 32)
        return values;
    const auto* v = static_cast<const quint32*>(xcb_get_property_value(reply.get()));
    // value_len counts items of the reply's format, not bytes: four 32-bit values give 4.
    for (uint32_t i = 0; i < reply->value_len; ++i)
        values << v[i];
    return values;
}

// Tells an absent or empty property (nullopt) from one whose first value is 0; further values are
// ignored.
std::optional<quint32> cardinal(xcb_window_t window, const char* name)
{
    const QList<quint32> values = cardinals(window, name);
    if (values.isEmpty())
        return std::nullopt;
    return values.first();
}

namespace {

// Reads a WINDOW property of the root in the server's order. It also serves single-window
// properties, which come back as a list of one.
QList<xcb_window_t> windowList(const char* name)
{
    QList<xcb_window_t> windows;
    auto reply = property(root(), name, XCB_ATOM_WINDOW);
    if (!reply || reply->format != 32)
        return windows;
    const auto* w = static_cast<const xcb_window_t*>(xcb_get_property_value(reply.get()));
    for (uint32_t i = 0; i < reply->value_len; ++i)
        windows << w[i];
    return windows;
}

} // namespace

QList<xcb_window_t> stacking()
{
    return windowList("_NET_CLIENT_LIST_STACKING");
}

QList<xcb_window_t> clients()
{
    return windowList("_NET_CLIENT_LIST");
}

bool framed(xcb_window_t window)
{
    std::unique_ptr<xcb_query_tree_reply_t, Free> tree(
        xcb_query_tree_reply(connection(), xcb_query_tree(connection(), window), nullptr));
    // A parent equal to the root means that the window has not been put into a frame yet. A window
    // that is already gone gives no reply and counts as unframed too.
    if (!tree || tree->parent == XCB_NONE || tree->parent == tree->root)
        return false;
    // Any type is accepted because WM_STATE is stored under a type of its own name; only its
    // presence with some content matters.
    auto state = property(window, "WM_STATE", XCB_ATOM_ANY);
    return state && state->value_len > 0;
}

namespace {

// The child of the root that holds `window`: its frame, or the window itself.
xcb_window_t topLevelOf(xcb_window_t window)
{
    xcb_window_t current = window;
    // Climbs one parent per round trip. With window 7 in 5 and 5 in the root, the first pass moves
    // to 5 and the second returns 5. The limit bounds the walk while windows may be reparented
    // under it.
    for (int depth = 0; depth < 16; ++depth) {
        std::unique_ptr<xcb_query_tree_reply_t, Free> tree(
            xcb_query_tree_reply(connection(), xcb_query_tree(connection(), current), nullptr));
        // The root itself has no parent, so asking for it ends here, as does a window destroyed
        // meanwhile.
        if (!tree || tree->parent == XCB_NONE)
            return XCB_NONE;
        if (tree->parent == tree->root)
            return current;
        current = tree->parent;
    }
    return XCB_NONE;
}

// xprop prints the name in quotes, and the match includes them, so a longer name that merely
// contains the word doesn't count. If xprop fails, run() gives an empty string and the answer is
// false.
bool wmIsFluxbox()
{
    const QList<xcb_window_t> check = windowList("_NET_SUPPORTING_WM_CHECK");
    return !check.isEmpty()
        && run(QStringLiteral("xprop"),
               {QStringLiteral("-id"), QString::number(check[0]), QStringLiteral("_NET_WM_NAME")})
               .contains(QStringLiteral("\"Fluxbox\""));
}

} // namespace

bool isAbove(xcb_window_t upper, xcb_window_t lower)
{
    QList<xcb_window_t> list = stacking();
    // fluxbox keeps its stacking list in the order it took the windows on: the server's
    // order of the frames, bottom first, tells.
    if (wmIsFluxbox()) {
        std::unique_ptr<xcb_query_tree_reply_t, Free> tree(
            xcb_query_tree_reply(connection(), xcb_query_tree(connection(), root()), nullptr));
        if (!tree)
            return false;
        const xcb_window_t* children = xcb_query_tree_children(tree.get());
        // Copies the ids, as the children lie inside the reply, which is freed at the end of this
        // block.
        list = QList<xcb_window_t>(children, children + xcb_query_tree_children_length(tree.get()));
        upper = topLevelOf(upper);
        lower = topLevelOf(lower);
    }
    const qsizetype u = list.indexOf(upper);
    const qsizetype l = list.indexOf(lower);
    // A window missing from the list has index -1 and makes the answer false. In {10, 20, 30}, 30
    // is above 10 because 2 > 0; a window is not above itself.
    return u >= 0 && l >= 0 && u > l;
}

// Blocks without running the test's event loop. A program that can't start, crashes, exceeds 5
// seconds or exits non-zero gives false and leaves *output untouched.
bool exec(const QString& program, const QStringList& args, QString* output)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(5000) || p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0)
        return false;
    if (output)
        *output = QString::fromLocal8Bit(p.readAllStandardOutput());
    return true;
}

QString run(const QString& program, const QStringList& args)
{
    QString output;
    return exec(program, args, &output) ? output : QString();
}

bool runAsync(const QString& command)
{
    QProcess p;
    p.start(QStringLiteral("sh"), {QStringLiteral("-c"), command});
    if (!p.waitForStarted(5000))
        return false;
    // qWaitFor processes events between its checks; waitForFinished() would block the loop and
    // leave the window manager's messages unanswered.
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 20000)) {
        p.kill();
        p.waitForFinished(1000);
        return false;
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

// toUInt with base 16 accepts the 0x prefix: "0x1e3" becomes 483. XCB_NONE stands for a failed
// tool or no match.
xcb_window_t parentOf(xcb_window_t window)
{
    const QString out
        = run(QStringLiteral("xwininfo"),
              {QStringLiteral("-children"), QStringLiteral("-id"), QString::number(window)});
    const QRegularExpressionMatch m
        = QRegularExpression(QStringLiteral("Parent window id: (0x[0-9a-f]+)")).match(out);
    return m.hasMatch() ? xcb_window_t(m.captured(1).toUInt(nullptr, 16)) : XCB_NONE;
}

// If xwininfo fails, each field is -1 and the result is QRect(0, 0, -3, -3), which isValid()
// rejects.
QRect outerRect(xcb_window_t window)
{
    const QString out
        = run(QStringLiteral("xwininfo"), {QStringLiteral("-id"), QString::number(window)});
    const int border = field(out, QStringLiteral("Border width"));
    return QRect(field(out, QStringLiteral("Absolute upper-left X")) - border,
                 field(out, QStringLiteral("Absolute upper-left Y")) - border,
                 field(out, QStringLiteral("Width")) + 2 * border,
                 field(out, QStringLiteral("Height")) + 2 * border);
}

// Opens the display named by the environment and keeps that connection until destruction. The
// window stays unmapped until map(), so properties can be set first.
ForeignWindow::ForeignWindow(const QRect& g, bool overrideRedirect)
    : m_conn(xcb_connect(nullptr, nullptr))
{
    const xcb_screen_t* screen = xcb_setup_roots_iterator(xcb_get_setup(m_conn)).data;
    m_window = xcb_generate_id(m_conn);
    // The values must follow the order of the mask bits, lowest first: back pixel, then
    // override-redirect.
    const uint32_t values[] = {screen->white_pixel, overrideRedirect ? 1u : 0u};
    xcb_create_window(m_conn, XCB_COPY_FROM_PARENT, m_window, screen->root, int16_t(g.x()),
                      int16_t(g.y()), uint16_t(g.width()), uint16_t(g.height()), 0,
                      XCB_WINDOW_CLASS_INPUT_OUTPUT, screen->root_visual,
                      XCB_CW_BACK_PIXEL | XCB_CW_OVERRIDE_REDIRECT, values);
    // A round trip: the server has made the window before any other connection (the
    // test's own) names it. Requests on two connections are carried out in no set order.
    std::free(xcb_get_input_focus_reply(m_conn, xcb_get_input_focus(m_conn), nullptr));
}

xcb_window_t trayOwner()
{
    std::unique_ptr<xcb_get_selection_owner_reply_t, Free> reply(xcb_get_selection_owner_reply(
        connection(), xcb_get_selection_owner(connection(), atom("_NET_SYSTEM_TRAY_S0")), nullptr));
    return reply ? reply->owner : xcb_window_t(XCB_NONE);
}

struct XEmbedTray::Process {
    QProcess process;
};

XEmbedTray::XEmbedTray() : m_process(std::make_unique<Process>()) {}

// Asks politely first, kills after 5 seconds, and then waits again so that the process has ended
// before its QProcess is destroyed.
XEmbedTray::~XEmbedTray()
{
    QProcess& p = m_process->process;
    if (p.state() == QProcess::NotRunning)
        return;
    p.terminate();
    if (!p.waitForFinished(5000))
        p.kill();
    p.waitForFinished();
}

bool XEmbedTray::start()
{
    QProcess& p = m_process->process;
    p.start(QStringLiteral("trayer"),
            // Small, at the bottom's middle and without a strut: the work area and the
            // screen edges stay the tests' own.
            {QStringLiteral("--edge"), QStringLiteral("bottom"), QStringLiteral("--align"),
             QStringLiteral("center"), QStringLiteral("--widthtype"), QStringLiteral("request"),
             QStringLiteral("--height"), QStringLiteral("24"), QStringLiteral("--SetPartialStrut"),
             QStringLiteral("false")});
    // A started process has not yet claimed the selection, so its owner is polled while events go
    // on.
    return p.waitForStarted(10000)
        && QTest::qWaitFor([] { return trayOwner() != XCB_NONE; }, kDesktopWait);
}

ForeignWindow::~ForeignWindow()
{
    // No flush is needed: the server destroys a client's windows when its connection closes.
    xcb_destroy_window(m_conn, m_window);
    xcb_disconnect(m_conn);
}

// Replaces the whole property; an empty list leaves it present with no items. The atom is interned
// on this window's own connection and hides the atom() helper here.
void ForeignWindow::setCardinals(const char* property, const QList<quint32>& values)
{
    const QByteArray name(property);
    std::unique_ptr<xcb_intern_atom_reply_t, Free> atom(xcb_intern_atom_reply(
        m_conn, xcb_intern_atom(m_conn, 0, uint16_t(name.size()), name.constData()), nullptr));
    if (!atom)
        return;
    const std::vector<uint32_t> data(values.begin(), values.end());
    xcb_change_property(m_conn, XCB_PROP_MODE_REPLACE, m_window, atom->atom, XCB_ATOM_CARDINAL, 32,
                        uint32_t(data.size()), data.data());
    // xcb buffers requests; without the flush the change could sit unsent while the test waits for
    // its effect.
    xcb_flush(m_conn);
}

// Returns once the request is sent, not once the window is visible; callers have to wait for that.
void ForeignWindow::map()
{
    xcb_map_window(m_conn, m_window);
    xcb_flush(m_conn);
}

bool compositorRuns()
{
    std::unique_ptr<xcb_get_selection_owner_reply_t, Free> owner(xcb_get_selection_owner_reply(
        connection(), xcb_get_selection_owner(connection(), atom("_NET_WM_CM_S0")), nullptr));
    return owner && owner->owner != XCB_NONE;
}

} // namespace x11probe
