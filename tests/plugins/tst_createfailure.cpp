// SPDX-License-Identifier: MIT
// Every plug-in library's create function while memory runs out: the n-th allocation that
// the project's own code makes during the call fails, for every n up to the number a whole
// creation makes. The function throws nothing at the host, gives null at least when the
// object itself cannot be allocated, and leaves behind no block that the plug-in or the
// settings reader allocated during the call.
//
// This binary replaces the global operator new and delete (with malloc and free) so that
// it can make them fail and see which blocks outlive a call.
#include "hostharness.h"

#include "framework/framework.h"
#include "platform/win.h"
#include "wenlocore/settings.h"

#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <dlfcn.h>

#include <cstdlib>
#include <cstring>
#include <map>
#include <new>

using namespace Wenlo;

namespace {

constexpr std::size_t kMaxLive = 1 << 16;

// Zero-initialised before any constructor runs, so that allocations made while the
// program starts find it ready.
struct Allocations {
    bool armed; // fail one allocation of the project's code
    long countdown; // such allocations to let through before the failing one
    bool fired;
    const void* failedAt;
    bool tracking; // remember the blocks that are allocated and not freed
    std::size_t liveCount;
    bool overflow;
    void* live[kMaxLive];
    const void* liveCaller[kMaxLive];
    char buildDir[4096];
    // The libraries whose own blocks are counted: the plug-in under test and the host's
    // interface library (settings texts). What the host, the desktop and the toolkit keep
    // is their state, not the plug-in's; the sanitizer build's leak check covers the rest.
    const void* counted[2];
};
Allocations g;
thread_local bool t_watched = false;

bool inCountedLibrary(const void* caller)
{
    Dl_info info;
    if (!dladdr(caller, &info))
        return false;
    return info.dli_fbase && (info.dli_fbase == g.counted[0] || info.dli_fbase == g.counted[1]);
}

bool fromProjectCode(const void* caller)
{
    Dl_info info;
    if (!g.buildDir[0] || !dladdr(caller, &info) || !info.dli_fname)
        return false;
    return std::strncmp(info.dli_fname, g.buildDir, std::strlen(g.buildDir)) == 0;
}

void* allocate(std::size_t size, const void* caller, bool nothrow)
{
    if (g.armed && t_watched && fromProjectCode(caller)) {
        if (g.countdown-- == 0) {
            g.fired = true;
            g.failedAt = caller;
            g.armed = false;
            if (nothrow)
                return nullptr;
            throw std::bad_alloc();
        }
    }
    void* p = std::malloc(size ? size : 1);
    if (!p) {
        if (nothrow)
            return nullptr;
        throw std::bad_alloc();
    }
    if (g.tracking && t_watched && inCountedLibrary(caller)) {
        if (g.liveCount < kMaxLive) {
            g.liveCaller[g.liveCount] = caller;
            g.live[g.liveCount++] = p;
        } else
            g.overflow = true;
    }
    return p;
}

void release(void* p)
{
    if (!p)
        return;
    if (g.tracking && t_watched) {
        for (std::size_t i = g.liveCount; i-- > 0;) {
            if (g.live[i] == p) {
                --g.liveCount;
                g.live[i] = g.live[g.liveCount];
                g.liveCaller[i] = g.liveCaller[g.liveCount];
                break;
            }
        }
    }
    std::free(p);
}

} // namespace

namespace {

// The library and function a code address lies in, for the failure messages.
QByteArray codeAt(const void* address)
{
    Dl_info info;
    if (!dladdr(address, &info) || !info.dli_fname)
        return "?";
    QByteArray where = QFileInfo(QFile::decodeName(info.dli_fname)).fileName().toLocal8Bit();
    if (info.dli_sname)
        where += QByteArray(" ") + info.dli_sname;
    return where;
}

} // namespace

void* operator new(std::size_t size)
{
    return allocate(size, __builtin_return_address(0), false);
}

void* operator new[](std::size_t size)
{
    return allocate(size, __builtin_return_address(0), false);
}

void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size, __builtin_return_address(0), true);
}

void* operator new[](std::size_t size, const std::nothrow_t&) noexcept
{
    return allocate(size, __builtin_return_address(0), true);
}

void operator delete(void* p) noexcept
{
    release(p);
}

void operator delete[](void* p) noexcept
{
    release(p);
}

void operator delete(void* p, std::size_t) noexcept
{
    release(p);
}

void operator delete[](void* p, std::size_t) noexcept
{
    release(p);
}

void operator delete(void* p, const std::nothrow_t&) noexcept
{
    release(p);
}

void operator delete[](void* p, const std::nothrow_t&) noexcept
{
    release(p);
}

namespace {

// Settings that make each library read every kind of row it has, a text included.
const std::map<QString, QByteArray>& settingsTexts()
{
    static const std::map<QString, QByteArray> texts = {
        {QStringLiteral("__storeroot"), QByteArray()},
        {QStringLiteral("idlewatch"), "AwayTime=3\nEnableNA=false\n"},
        {QStringLiteral("background"), "Background=\"/no/such/picture.png\"\nMargin=4\n"},
        {QStringLiteral("transparent"), "Transparency=40\nIfInactive=false\n"},
        {QStringLiteral("update"), "Time=5\n"},
        {QStringLiteral("keepabove"), "KeepAbove=true\nInTask=true\n"},
        {QStringLiteral("edgebar"), "AutoHide=true\nState=1\n"},
    };
    return texts;
}

} // namespace

class TestCreateFailure : public QObject {
    Q_OBJECT
private slots:
    void initTestCase();
    void outOfMemory_data();
    void outOfMemory();

private:
    QTemporaryDir m_dir;
};

void TestCreateFailure::initTestCase()
{
    QVERIFY(m_dir.isValid());
    TestHarness::useConfigHomeIn(m_dir);
    const QByteArray build
        = QFile::encodeName(QDir(QStringLiteral(WENLO_TEST_BIN_DIR "/..")).canonicalPath()) + '/';
    QVERIFY(build.size() > 1 && std::size_t(build.size()) < sizeof(g.buildDir));
    std::memcpy(g.buildDir, build.constData(), std::size_t(build.size()) + 1);
    t_watched = true;
}

void TestCreateFailure::outOfMemory_data()
{
    QTest::addColumn<QString>("file");
    const QStringList files = TestHarness::pluginFiles();
    QVERIFY(!files.isEmpty());
    for (const QString& file : files)
        QTest::newRow(qPrintable(QFileInfo(file).completeBaseName())) << file;
}

void TestCreateFailure::outOfMemory()
{
    QFETCH(QString, file);
    const auto text = settingsTexts().find(QFileInfo(file).completeBaseName());
    QVERIFY2(text != settingsTexts().end(), qPrintable(file + QStringLiteral(": no settings")));
    const QByteArray settings = text->second;

    Host host(TestHarness::simHostOptions(m_dir.filePath(QStringLiteral("wenlo.conf"))));
    QVERIFY(host.start());
    QString error;
    LoadedPlugin* p = host.loader().load(file, &error);
    QVERIFY2(p, qPrintable(error));
    const auto create = p->record.info->create;
    Dl_info library;
    QVERIFY(dladdr(reinterpret_cast<const void*>(create), &library) && library.dli_fbase);
    g.counted[0] = library.dli_fbase;
    QVERIFY(dladdr(reinterpret_cast<const void*>(&Wenlo::load_data), &library));
    g.counted[1] = library.dli_fbase;

    // Made and destroyed twice before: what the toolkit and the host keep from a first
    // creation is not counted against the later ones.
    for (int i = 0; i < 2; ++i) {
        Plugin* warm = create(0x100, 0, settings.constData());
        QVERIFY(warm);
        QTest::qWait(0);
        delete warm;
    }

    // What a plug-in gives the host and the main window, to be the same after a failure.
    const auto commands = [&host] {
        QList<unsigned> ids;
        for (const auto& [id, command] : host.commands())
            ids.append(id);
        return ids;
    };
    const QList<unsigned> commandsBefore = commands();
    const win::HWND mainHandle = handleOf(findMainWindow());
    QVERIFY(mainHandle);
    const win::LONG_PTR procBefore = win::GetWindowLongPtrW(mainHandle, win::GWLP_WNDPROC);
    const win::LONG styleBefore = win::GetWindowLongW(mainHandle, win::GWL_EXSTYLE);

    // Fail the first such allocation, then the second, and so on, until a creation gets
    // through without reaching the failing one. How many there are depends on what the
    // earlier objects left in the desktop's lists, so the end is found, not counted first.
    long n = 0;
    for (;; ++n) {
        QVERIFY2(n < 100000, "creation never ends");
        g.liveCount = 0;
        g.overflow = false;
        g.fired = false;
        g.countdown = n;
        g.tracking = true;
        g.armed = true;
        Plugin* made = nullptr;
        bool threw = false;
        try {
            made = create(0x100, 0, settings.constData());
        } catch (...) {
            threw = true;
        }
        g.armed = false;
        const bool whole = !g.fired;
        // A failure the plug-in absorbed still leaves an object that goes away whole.
        const bool returned = made != nullptr;
        delete made;
        // What the host and the toolkit postponed (deleting the command's menu entry,
        // repainting) is done before the blocks are counted.
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        g.tracking = false;
        const std::size_t left = g.liveCount;
        QByteArray callers;
        for (std::size_t i = 0; i < left && i < 8; ++i)
            callers += "\n    made in " + codeAt(g.liveCaller[i]);
        const QByteArray where = "allocation " + QByteArray::number(qlonglong(n + 1))
            + (whole ? QByteArray() : " (in " + codeAt(g.failedAt) + ")");
        QVERIFY2(!threw, ("an exception left the create function at " + where).constData());
        QVERIFY(!g.overflow);
        QVERIFY2(
            left == 0,
            (QByteArray::number(qulonglong(left)) + " blocks left behind at " + where + callers)
                .constData());
        QCOMPARE(commands(), commandsBefore);
        QCOMPARE(win::GetWindowLongPtrW(mainHandle, win::GWLP_WNDPROC), procBefore);
        QCOMPARE(win::GetWindowLongW(mainHandle, win::GWL_EXSTYLE), styleBefore);
        if (whole) {
            QVERIFY2(returned, ("no plug-in without a failure, at " + where).constData());
            break;
        }
        if (n == 0)
            QVERIFY2(!returned, "the object could not be allocated, yet it was returned");
    }
    QVERIFY2(n > 0, "the creation allocated nothing");

    // Still made normally afterwards.
    Plugin* again = create(0x100, 0, settings.constData());
    QVERIFY(again);
    delete again;
    host.stop();
}

QTEST_MAIN(TestCreateFailure)
#include "tst_createfailure.moc"
