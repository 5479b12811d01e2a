// SPDX-License-Identifier: MIT
// findMainWindow() against the plain walk it stands for (the first top-level widget that
// inherits "MainWindow"), through main windows made, shown, hidden, reparented and deleted,
// and the heap allocations a repeated call makes.
#include "mainwindowstandin.h"

#include "framework/framework.h"

#include <QApplication>
#include <QPointer>
#include <QTest>
#include <QWidget>

#include <atomic>
#include <cstdlib>
#include <memory>
#include <vector>

#if defined(__SANITIZE_ADDRESS__)
#define WENLO_OWN_MALLOC 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define WENLO_OWN_MALLOC 0
#endif
#endif
#ifndef WENLO_OWN_MALLOC
#define WENLO_OWN_MALLOC 1
#endif

#if WENLO_OWN_MALLOC
namespace {

// Allocations of this thread only: the toolkit's own threads allocate as they please.
thread_local long g_allocations = 0;

} // namespace

extern "C" void* __libc_malloc(std::size_t);
extern "C" void* __libc_calloc(std::size_t, std::size_t);
extern "C" void* __libc_realloc(void*, std::size_t);

extern "C" void* malloc(std::size_t n)
{
    ++g_allocations;
    return __libc_malloc(n);
}

extern "C" void* calloc(std::size_t n, std::size_t size)
{
    ++g_allocations;
    return __libc_calloc(n, size);
}

extern "C" void* realloc(void* p, std::size_t n)
{
    ++g_allocations;
    return __libc_realloc(p, n);
}
#endif

class DerivedMainWindow : public MainWindow {
    Q_OBJECT
};

namespace {

QWidget* byTheRule()
{
    const QWidgetList list = QApplication::topLevelWidgets();
    for (QWidget* w : list) {
        if (w->inherits("MainWindow"))
            return w;
    }
    return nullptr;
}

// The top-level widgets that inherit "MainWindow", and whether each has a native window.
QWidgetList mainWindows(bool* allNative)
{
    QWidgetList found;
    *allNative = true;
    const QWidgetList list = QApplication::topLevelWidgets();
    for (QWidget* w : list) {
        if (w->inherits("MainWindow")) {
            found << w;
            *allNative = *allNative && w->windowHandle();
        }
    }
    return found;
}

} // namespace

class TestFindMainWindow : public QObject {
    Q_OBJECT

private slots:
    void cleanup();
    void followsTheWalk_data();
    void followsTheWalk();
    void allocatesNothingWhenFound();

private:
    std::vector<QPointer<QWidget>> made;
};

void TestFindMainWindow::cleanup()
{
    for (QPointer<QWidget>& w : made)
        delete w.data();
    made.clear();
    QCOMPARE(Wenlo::findMainWindow(), nullptr);
}

// Each step is one letter and an index into the widgets made so far:
//   m  make a MainWindow (hidden)        d  make a class derived from MainWindow
//   p  make a plain top-level widget     s  show widget i        h  hide widget i
//   x  delete widget i                   c  make widget i a child of widget i+1
//   t  make widget i top-level again     n  ask for widget i's native window
// After every step findMainWindow() is asked twice, the second time perhaps answered from
// what the first one found.
void TestFindMainWindow::followsTheWalk_data()
{
    QTest::addColumn<QString>("steps");
    QTest::newRow("none") << "p s0";
    QTest::newRow("one, hidden then shown") << "m s0 h0";
    QTest::newRow("made after a plain window") << "p s0 m s1";
    QTest::newRow("derived class") << "d s0";
    QTest::newRow("deleted") << "m s0 x0 p s1";
    QTest::newRow("deleted, another made") << "m s0 x0 m s1";
    QTest::newRow("second shown after the first") << "m s0 m s1 x0 m s2";
    QTest::newRow("second hidden made after a walk found two") << "m m s0 m x1 m";
    QTest::newRow("second given a native window") << "m s0 m n1 h0";
    QTest::newRow("moved into another window") << "m s0 p s1 c0 t0 s0";
    QTest::newRow("many, then all but one deleted") << "m m m m s0 s1 s2 s3 x0 x2 x1 m s4 x3";
    QTest::newRow("plain windows around it") << "p p m p s2 s0 s3 x1 x3";
    QTest::newRow("second made hidden, shown later") << "m s0 m s1 h0 x1";
    QTest::newRow("child main window made top-level") << "m p s1 c0 m s2 t0 s0 x2";
}

void TestFindMainWindow::followsTheWalk()
{
    QFETCH(QString, steps);
    for (const QString& step : steps.split(QLatin1Char(' '))) {
        const QChar op = step.at(0);
        const int i = step.size() > 1 ? step.mid(1).toInt() : -1;
        QWidget* w = i >= 0 ? made.at(std::size_t(i)).data() : nullptr;
        if (op == QLatin1Char('m'))
            made.emplace_back(new MainWindow);
        else if (op == QLatin1Char('d'))
            made.emplace_back(new DerivedMainWindow);
        else if (op == QLatin1Char('p'))
            made.emplace_back(new QWidget);
        else if (op == QLatin1Char('s'))
            w->show();
        else if (op == QLatin1Char('h'))
            w->hide();
        else if (op == QLatin1Char('x'))
            delete w;
        else if (op == QLatin1Char('c'))
            w->setParent(made.at(std::size_t(i + 1)).data());
        else if (op == QLatin1Char('t'))
            w->setParent(nullptr);
        else if (op == QLatin1Char('n'))
            w->winId();
        QCoreApplication::processEvents();
        // The walk's order among several main windows is the order of a hash, seeded
        // anew in every process; it is the walk's answer exactly whenever it cannot
        // depend on that (one main window), or when every main window has a native
        // window. Otherwise it is one of them.
        for (int call = 0; call < 2; ++call) {
            bool allNative = false;
            const QWidgetList candidates = mainWindows(&allNative);
            QWidget* found = Wenlo::findMainWindow();
            if (candidates.size() <= 1 || allNative)
                QCOMPARE(found, byTheRule());
            else
                QVERIFY2(candidates.contains(found), qPrintable(step));
        }
    }
}

void TestFindMainWindow::allocatesNothingWhenFound()
{
#if WENLO_OWN_MALLOC
    auto* main = new MainWindow;
    made.emplace_back(main);
    auto* other = new QWidget;
    made.emplace_back(other);
    main->show();
    other->show();
    QVERIFY(QTest::qWaitForWindowExposed(main));
    QCOMPARE(Wenlo::findMainWindow(), static_cast<QWidget*>(main));
    const long before = g_allocations;
    QWidget* found = nullptr;
    for (int i = 0; i < 1000; ++i)
        found = Wenlo::findMainWindow();
    const long allocations = g_allocations - before;
    QCOMPARE(found, static_cast<QWidget*>(main));
    QCOMPARE(allocations, 0L);
#else
    QSKIP("the address sanitizer owns malloc");
#endif
}

QTEST_MAIN(TestFindMainWindow)
#include "tst_findmainwindow.moc"
