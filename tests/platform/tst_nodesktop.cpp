// SPDX-License-Identifier: MIT
// Before a desktop is set up every win:: call fails, as a Windows call does when the
// service behind it is missing, and the first one says so once on stderr.
#include "platform/backend.h"
#include "platform/nodesktop.h"

#include <QFile>
#include <QTemporaryFile>
#include <QTest>

#include <cstdio>
#include <functional>
#include <unistd.h>

using namespace win;
using namespace platform;

namespace {

// Something any window handle would be: the calls must fail because there is no desktop,
// not because the handle is null.
HWND const kWindow = reinterpret_cast<HWND>(std::intptr_t(0x1234));

LRESULT CALLBACK ownProc(HWND, UINT, WPARAM, LPARAM)
{
    return 1;
}

// A call, and whether it came back with its failure value.
using Call = std::function<bool()>;

} // namespace

Q_DECLARE_METATYPE(Call)

class TestNoDesktop : public QObject {
    Q_OBJECT
private slots:
    // In this order: nothing in the process has called the desktop before the first two.
    void chosenOneDoesNotWarn();
    void firstCallWarnsOnce();
    void everyCallFails_data();
    void everyCallFails();
};

// Chosen on purpose (the host's option probe), it says nothing.
void TestNoDesktop::chosenOneDoesNotWarn()
{
    QTemporaryFile captured;
    QVERIFY(captured.open());
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    ::dup2(captured.handle(), STDERR_FILENO);
    {
        NoDesktop none;
        setBackend(&none);
        QCOMPARE(GetTickCount(), DWORD(0));
    }
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    QCOMPARE(QFile(captured.fileName()).size(), 0);
}

// Falling back on it, by contrast, is told once.
void TestNoDesktop::firstCallWarnsOnce()
{
    QTemporaryFile captured;
    QVERIFY(captured.open());
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    QVERIFY(saved >= 0);
    ::dup2(captured.handle(), STDERR_FILENO);
    RECT r{};
    const BOOL first = GetWindowRect(kWindow, &r);
    const DWORD tick = GetTickCount();
    const int metric = GetSystemMetrics(SM_CXSCREEN);
    std::fflush(stderr);
    ::dup2(saved, STDERR_FILENO);
    ::close(saved);
    QCOMPARE(first, FALSE);
    QCOMPARE(tick, DWORD(0));
    QCOMPARE(metric, 0);
    QFile read(captured.fileName());
    QVERIFY(read.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = read.readAll().split('\n');
    QCOMPARE(lines.size(), 2); // one line and its end
    QVERIFY2(lines[0].startsWith("wenlo: ") && lines[0].contains("before any desktop"),
             lines[0].constData());
    QCOMPARE(backend()->name(), "none");
}

void TestNoDesktop::everyCallFails_data()
{
    QTest::addColumn<Call>("call");
    QTest::newRow("SetWindowPos") << Call(
        [] { return !SetWindowPos(kWindow, HWND_TOPMOST, 0, 0, 10, 10, SWP_NOMOVE | SWP_NOSIZE); });
    QTest::newRow("GetWindowLongPtrW style")
        << Call([] { return GetWindowLongPtrW(kWindow, GWL_EXSTYLE) == 0; });
    QTest::newRow("SetWindowLongPtrW style")
        << Call([] { return SetWindowLongPtrW(kWindow, GWL_EXSTYLE, WS_EX_LAYERED) == 0; });
    QTest::newRow("SetWindowLongPtrW procedure") << Call([] {
        return SetWindowLongPtrW(kWindow, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&ownProc)) == 0
            && GetWindowLongPtrW(kWindow, GWLP_WNDPROC) == 0;
    });
    QTest::newRow("IsWindowUnicode") << Call([] { return !IsWindowUnicode(kWindow); });
    QTest::newRow("SetLayeredWindowAttributes")
        << Call([] { return !SetLayeredWindowAttributes(kWindow, 0, 128, LWA_ALPHA); });
    QTest::newRow("RedrawWindow") << Call([] {
        return !RedrawWindow(kWindow, nullptr, nullptr, RDW_UPDATENOW) && !UpdateWindow(kWindow);
    });
    QTest::newRow("DefWindowProcW") << Call([] {
        RECT r{0, 0, 10, 10};
        return DefWindowProcW(kWindow, WM_MOVING, 0, reinterpret_cast<LPARAM>(&r)) == 0;
    });
    QTest::newRow("RegisterWindowMessageA")
        << Call([] { return RegisterWindowMessageA("AppBarNotify") == 0; });
    QTest::newRow("SystemParametersInfoA") << Call([] {
        RECT area{};
        BOOL full = TRUE;
        return !SystemParametersInfoA(SPI_GETWORKAREA, 0, &area, 0)
            && !SystemParametersInfoA(SPI_GETDRAGFULLWINDOWS, 0, &full, 0);
    });
    QTest::newRow("GetCursorPos") << Call([] {
        POINT p{};
        return !GetCursorPos(&p) && GetMessagePos() == 0;
    });
    QTest::newRow("GetLastInputInfo") << Call([] {
        LASTINPUTINFO lii{sizeof(LASTINPUTINFO), 0};
        return !GetLastInputInfo(&lii);
    });
    QTest::newRow("time") << Call([] { return win::time(nullptr) == 0; });
    QTest::newRow("LoadLibraryA") << Call([] {
        return !LoadLibraryA("user32.dll") && !GetModuleHandleA("user32")
            && !LoadLibraryA("shell32");
    });
    QTest::newRow("SHAppBarMessage") << Call([] {
        APPBARDATA abd{};
        abd.cbSize = sizeof(abd);
        abd.hWnd = kWindow;
        return SHAppBarMessage(ABM_NEW, &abd) == 0;
    });
    QTest::newRow("SHGetSpecialFolderPathW") << Call([] {
        WCHAR path[MAX_PATH] = {};
        char narrow[MAX_PATH] = {};
        return !SHGetSpecialFolderPathW(nullptr, path, CSIDL_APPDATA, TRUE)
            && !SHGetSpecialFolderPathA(nullptr, narrow, CSIDL_APPDATA, TRUE);
    });
    QTest::newRow("registry") << Call([] {
        HKEY key = nullptr;
        return RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Wenlo", 0, nullptr, 0, KEY_ALL_ACCESS,
                               nullptr, &key, nullptr)
            != ERROR_SUCCESS
            && RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &key) != ERROR_SUCCESS;
    });
    QTest::newRow("effects") << Call([] {
        const DesktopEffects e = backend()->effects();
        return !e.onTop && !e.translucency && !e.docking && !e.idleInput;
    });
}

void TestNoDesktop::everyCallFails()
{
    QFETCH(Call, call);
    QVERIFY(call());
    // The same once it is chosen rather than fallen back on.
    NoDesktop none;
    setBackend(&none);
    QVERIFY(call());
    setBackend(nullptr);
}

QTEST_APPLESS_MAIN(TestNoDesktop)
#include "tst_nodesktop.moc"
