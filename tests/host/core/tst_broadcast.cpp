// SPDX-License-Identifier: MIT
#include "wenlocore/event.h"

#include <QTest>

#include <functional>
#include <memory>
#include <string>
#include <vector>

using namespace Wenlo;

namespace {

std::string g_log;

class Receiver : public EventReceiver {
public:
    Receiver(char id, unsigned priority, std::function<void*(Event*)> action = {})
        : EventReceiver(priority), name(id), act(std::move(action))
    {
    }
    void* handleEvent(Event* e) override
    {
        g_log += name;
        // A copy, since the receiver may delete itself while it acts.
        const auto f = act;
        return f ? f(e) : nullptr;
    }
    char name;
    std::function<void*(Event*)> act;
};

void* answer(std::uintptr_t v)
{
    return intPayload(v);
}

} // namespace

class TestBroadcast : public QObject {
    Q_OBJECT
private slots:
    void init() { g_log.clear(); }

    void order_data()
    {
        QTest::addColumn<QString>("priorities"); // one digit per receiver, in creation order
        QTest::addColumn<int>("answering"); // index of the receiver that answers, -1 none
        QTest::addColumn<QString>("offered");
        QTest::addColumn<int>("result");

        QTest::newRow("nobody answers: all offered, null") << "312" << -1 << "bca" << 0;
        QTest::newRow("lowest priority value first") << "213" << -1 << "bac" << 0;
        QTest::newRow("equal priorities in creation order") << "222" << -1 << "abc" << 0;
        QTest::newRow("first answer ends the broadcast") << "123" << 1 << "ab" << 2;
        QTest::newRow("answer from the first receiver") << "321" << 2 << "c" << 3;
        QTest::newRow("answer from the last receiver") << "111" << 2 << "abc" << 3;
    }

    void order()
    {
        QFETCH(QString, priorities);
        QFETCH(int, answering);
        QFETCH(QString, offered);
        QFETCH(int, result);
        std::vector<std::unique_ptr<Receiver>> receivers;
        for (int i = 0; i < priorities.size(); ++i) {
            const unsigned prio = unsigned(priorities[i].digitValue()) * 1000;
            std::function<void*(Event*)> act;
            if (i == answering)
                act = [i](Event*) { return answer(std::uintptr_t(i + 1)); };
            receivers.push_back(std::make_unique<Receiver>(char('a' + i), prio, act));
        }
        Event e(0x4242);
        QCOMPARE(payloadInt(e.process()), std::uintptr_t(result));
        QCOMPARE(QString::fromStdString(g_log), offered);
    }

    void senderIsNotOffered()
    {
        Receiver a('a', 1);
        Receiver b('b', 2);
        Event e(1);
        QVERIFY(!e.process(&a));
        QCOMPARE(QString::fromStdString(g_log), QStringLiteral("b"));
    }

    void nestedBroadcastRunsToItsEnd()
    {
        Receiver c('c', 3);
        Receiver a('a', 1, [](Event* e) -> void* {
            if (e->type == 1) {
                Event inner(2);
                g_log += '(';
                void* r = inner.process();
                g_log += ')';
                return r == answer(9) ? nullptr : answer(1);
            }
            return nullptr;
        });
        Receiver b('b', 2, [](Event* e) { return e->type == 2 ? answer(9) : nullptr; });
        Event outer(1);
        QVERIFY(!outer.process());
        // The inner broadcast is answered by b and ends there; the outer one goes on to b and c.
        QCOMPARE(QString::fromStdString(g_log), QStringLiteral("a(ab)bc"));
    }

    void receiverDeletedDuringBroadcast_data()
    {
        QTest::addColumn<int>("victim"); // which receiver the first one deletes
        QTest::addColumn<QString>("offered");
        QTest::newRow("the next one") << 1 << "ac";
        QTest::newRow("one further on") << 2 << "ab";
        QTest::newRow("itself") << 0 << "abc";
    }

    void receiverDeletedDuringBroadcast()
    {
        QFETCH(int, victim);
        QFETCH(QString, offered);
        std::unique_ptr<Receiver> rs[3];
        rs[0] = std::make_unique<Receiver>('a', 1, [&rs, victim](Event*) -> void* {
            rs[victim].reset();
            return nullptr;
        });
        rs[1] = std::make_unique<Receiver>('b', 2);
        rs[2] = std::make_unique<Receiver>('c', 3);
        Event e(1);
        QVERIFY(!e.process());
        QCOMPARE(QString::fromStdString(g_log), offered);
        QVERIFY(!rs[victim]);
        // The list is intact afterwards.
        g_log.clear();
        e.process();
        QCOMPARE(QString::fromStdString(g_log).size(), offered.size() - (victim == 0 ? 1 : 0));
    }

    void deletedInsideNestedBroadcast()
    {
        // b is deleted by a nested broadcast while the outer one is about to reach it.
        std::unique_ptr<Receiver> b;
        Receiver a('a', 1, [&](Event* e) -> void* {
            if (e->type == 1) {
                Event inner(2);
                inner.process();
            }
            return nullptr;
        });
        b = std::make_unique<Receiver>('b', 2);
        Receiver c('c', 3, [&](Event* e) -> void* {
            if (e->type == 2)
                b.reset();
            return nullptr;
        });
        Event outer(1);
        QVERIFY(!outer.process());
        QCOMPARE(QString::fromStdString(g_log), QStringLiteral("aabcc"));
    }

    void deletedAfterANestedBroadcastEnded_data()
    {
        QTest::addColumn<int>("victim"); // which receiver a deletes once its inner broadcast ended
        QTest::addColumn<QString>("offered");
        QTest::newRow("the next one") << 1 << "aabcc";
        QTest::newRow("itself") << 0 << "aabcbc";
    }

    void deletedAfterANestedBroadcastEnded()
    {
        // The inner broadcast has left the stack by now; the outer one must still learn of
        // the deletion and go on behind it.
        QFETCH(int, victim);
        QFETCH(QString, offered);
        std::unique_ptr<Receiver> rs[3];
        rs[0] = std::make_unique<Receiver>('a', 1, [&rs, victim](Event* e) -> void* {
            if (e->type == 1) {
                Event inner(2);
                inner.process();
                rs[victim].reset();
            }
            return nullptr;
        });
        rs[1] = std::make_unique<Receiver>('b', 2);
        rs[2] = std::make_unique<Receiver>('c', 3);
        Event outer(1);
        QVERIFY(!outer.process());
        QCOMPARE(QString::fromStdString(g_log), offered);
    }

    void replacedByOneOfTheSamePriority_data()
    {
        QTest::addColumn<bool>("first"); // the replaced receiver is the first of all
        QTest::newRow("first receiver") << true;
        QTest::newRow("behind another") << false;
    }

    void replacedByOneOfTheSamePriority()
    {
        // A receiver that ends itself and registers its successor while it handles an event:
        // the successor stands where it stood and gets the event being broadcast.
        QFETCH(bool, first);
        std::unique_ptr<Receiver> before;
        if (!first)
            before = std::make_unique<Receiver>('0', 1);
        std::unique_ptr<Receiver> self;
        self = std::make_unique<Receiver>('a', 2, [&self](Event*) -> void* {
            self.reset();
            self = std::make_unique<Receiver>('n', 2);
            return nullptr;
        });
        Receiver after('z', 3);
        Event e(1);
        e.process();
        const QString prefix = first ? QString() : QStringLiteral("0");
        QCOMPARE(QString::fromStdString(g_log), prefix + "anz");
        g_log.clear();
        e.process();
        QCOMPARE(QString::fromStdString(g_log), prefix + "nz");
    }

    void orderHoldsAfterTheListWasEmptied_data()
    {
        QTest::addColumn<QString>("removed"); // receivers made and deleted first, by priority
        QTest::addColumn<QString>("kept"); // receivers that stay
        QTest::addColumn<QString>("added"); // receivers made afterwards
        QTest::addColumn<QString>("offered");
        // clang-format off
        QTest::newRow("the only one") << "5" << "" << "312" << "bca";
        QTest::newRow("all of three") << "123" << "" << "2913" << "cadb";
        QTest::newRow("the last one") << "9" << "5" << "716" << "cadb";
        QTest::newRow("the first one") << "1" << "5" << "716" << "cadb";
        // clang-format on
    }

    void orderHoldsAfterTheListWasEmptied()
    {
        QFETCH(QString, removed);
        QFETCH(QString, kept);
        QFETCH(QString, added);
        QFETCH(QString, offered);
        auto make = [](char name, QChar digit) {
            return std::make_unique<Receiver>(name, unsigned(digit.digitValue()) * 100);
        };
        std::vector<std::unique_ptr<Receiver>> gone;
        std::vector<std::unique_ptr<Receiver>> stay;
        for (QChar d : removed)
            gone.push_back(make('x', d));
        char name = 'a';
        for (QChar d : kept)
            stay.push_back(make(name++, d));
        // Every other one first, then the rest, so that head and tail both move.
        for (std::size_t i = 0; i < gone.size(); i += 2)
            gone[i].reset();
        gone.clear();
        for (QChar d : added)
            stay.push_back(make(name++, d));
        Event e(1);
        QVERIFY(!e.process());
        QCOMPARE(QString::fromStdString(g_log), offered);
    }

    void receiverAddedDuringBroadcastSeesLaterEvents()
    {
        std::unique_ptr<Receiver> late;
        Receiver a('a', 1, [&](Event*) -> void* {
            if (!late)
                late = std::make_unique<Receiver>('z', 9);
            return nullptr;
        });
        Event e(1);
        e.process();
        QCOMPARE(QString::fromStdString(g_log), QStringLiteral("az"));
        g_log.clear();
        e.process();
        QCOMPARE(QString::fromStdString(g_log), QStringLiteral("az"));
    }

    void payloadIntegerIsNeverDereferenced()
    {
        std::uintptr_t seen = 0;
        Receiver a('a', 1, [&](Event* e) -> void* {
            seen = payloadInt(e->payload);
            return nullptr;
        });
        Event e(0x0507, intPayload(0x40001));
        e.process();
        QCOMPARE(seen, std::uintptr_t(0x40001));
    }
};

QTEST_APPLESS_MAIN(TestBroadcast)
#include "tst_broadcast.moc"
