// SPDX-License-Identifier: MIT
// The configuration file on disk: what it keeps through a write and a read, and what a
// full disk, a killed save or a special file in its place does to it.
#include "configfile.h"

#include "testfiles.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <cerrno>
#include <csignal>
#include <pwd.h>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

using namespace Wenlo;

namespace {

using TestFiles::contents;

// strerror() answers in the encoding of the locale, hence the local 8-bit conversion. The expected
// reason is built at run time because its wording depends on the system.
QString systemError(int code)
{
    return QString::fromLocal8Bit(std::strerror(code));
}

// A configuration of about `size` bytes: a few sections of numbered keys.
ConfigFile::Sections sectionsOfSize(int size, char tag)
{
    // Only the key lines are counted, not the section heads, so the serialised file is somewhat
    // larger. A line has 48 bytes, or 49 from Key10 on: size 223 stops after five lines, at 240
    // bytes. A full section of 20 keys holds 970 bytes, so 10100 needs eleven sections.
    ConfigFile::Sections sections;
    int written = 0;
    for (int s = 0; written < size; ++s) {
        std::string& text = sections["section" + std::to_string(s)];
        for (int k = 0; k < 20 && written < size; ++k) {
            const std::string line
                = "Key" + std::to_string(k) + "=\"" + std::string(40, tag) + "\"\n";
            text += line;
            written += int(line.size());
        }
    }
    return sections;
}

// The names in a folder, so that a temporary file left behind shows.
QStringList entries(const QString& dir)
{
    // The System flag is needed to list FIFOs, devices and links that lead nowhere, and Hidden to
    // list names with a leading dot. Sorting by name lets callers compare with a fixed list.
    return QDir(dir).entryList(
        QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

// Files larger than `bytes` cannot be written while it lives (EFBIG, as a quota does).
class FileSizeLimit {
public:
    // The limit holds for the whole process, including a test log that goes to a file, so an
    // object of this class should live only around the write under test.
    explicit FileSizeLimit(rlim_t bytes)
    {
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        // Going past the limit raises SIGXFSZ, which ends the process by default. With the signal
        // ignored, the write fails with EFBIG instead and the code under test can report it.
        m_handler = std::signal(SIGXFSZ, SIG_IGN);
        rlimit limit = m_old;
        // Only the soft limit is lowered. The hard limit stays, as a process without privileges
        // could not raise it again in the destructor.
        limit.rlim_cur = bytes;
        m_ok = ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    // The limit is lifted before the old handler returns, so that no write can meet the low limit
    // while the signal is deadly again.
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_handler);
    }
    bool ok() const { return m_ok; }

private:
    rlimit m_old = {};
    void (*m_handler)(int) = nullptr;
    bool m_ok = false;
};

} // namespace

// The tests share no state: those that touch the disk make a temporary folder or a small disk of
// their own for each row. Those that need a mount, a device node or a foreign owner skip
// themselves without root. Most error checks look at both the message and the folder, as a refused
// operation must leave the old file in place and nothing extra beside it.
class TestConfigFile : public QObject {
    Q_OBJECT
private slots:
    // Each text is legal content of a section but looks like the syntax of the file around it, so
    // the writer has to mark such lines and the reader has to undo it exactly.
    void roundTrip_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::newRow("plain keys") << QByteArray("Count=8\nName=\"x\"\n");
        QTest::newRow("a line like a section head") << QByteArray("[fixture]\nCount=1\n");
        QTest::newRow("a line like an empty head") << QByteArray("[]\n");
        QTest::newRow("a line like a comment") << QByteArray("# not a comment\nA=1\n");
        QTest::newRow("a backslash first") << QByteArray("\\[x]\n\\\\\n\\#\n");
        QTest::newRow("only a backslash") << QByteArray("\\\n");
        QTest::newRow("an opening bracket alone") << QByteArray("[\n");
        QTest::newRow("the file's own header") << QByteArray("# wenlo configuration\nKey=1\n");
    }

    void roundTrip()
    {
        QFETCH(QByteArray, text);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wenlo.conf"));
        // The second section shows whether text of the first is taken for a head or runs on into
        // its neighbour.
        ConfigFile::Sections written{{"plugin", text.toStdString()}, {"_host", "Language=ru\n"}};
        QString error;
        QVERIFY2(ConfigFile::write(path, written, &error), qPrintable(error));
        ConfigFile::Sections read;
        QVERIFY2(ConfigFile::read(path, &read, &error), qPrintable(error));
        QCOMPARE(read, written);
        // What is read back is written back unchanged, as for a plug-in that is not loaded.
        QVERIFY(ConfigFile::write(path, read, &error));
        ConfigFile::Sections again;
        QVERIFY(ConfigFile::read(path, &again, &error));
        QCOMPARE(again, written);
    }

    // A save while the file was edited by hand: what the run did not change keeps the file's
    // text, what only the run changed takes the run's, and a line both changed keeps the
    // file's, the run's going aside. Each configuration as file text; "aside" empty: none.
    void mergeKeepsHandEdits_data()
    {
        // Each side has its own base: disk is compared with diskBase and ours with oursBase. They
        // differ only where the run does not hold what the file holds, as in the last two rows.
        QTest::addColumn<QByteArray>("diskBase");
        QTest::addColumn<QByteArray>("disk");
        QTest::addColumn<QByteArray>("oursBase");
        QTest::addColumn<QByteArray>("ours");
        QTest::addColumn<QByteArray>("result");
        QTest::addColumn<QByteArray>("aside");
        QTest::addColumn<QStringList>("kept");
        QTest::addColumn<QStringList>("conflicts");
        const QByteArray start = "[_core]\nStatus=40\n[keepabove]\nKeepAbove=false\n";
        QTest::newRow("nothing changed") << start << start << start << start << start
                                         << QByteArray() << QStringList() << QStringList();
        // The run no longer has the keepabove section and the file did not touch it, so the
        // removal goes through as well as the new Status.
        QTest::newRow("only the run changed")
            << start << start << start << QByteArray("[_core]\nStatus=20\n")
            << QByteArray("[_core]\nStatus=20\n") << QByteArray() << QStringList() << QStringList();
        // Both sides changed, but not the same lines: Status goes from 40 to 20 by the run, and
        // the two new sections come from the file. The lines kept for the file's sake are named
        // one by one, with their section.
        QTest::newRow("sections added by hand")
            << start << start + "[_host]\nLanguage=ru\n[idlewatch]\nAwayTime=7\n"
            << start << QByteArray("[_core]\nStatus=20\n[keepabove]\nKeepAbove=false\n")
            << QByteArray("[_core]\nStatus=20\n[_host]\nLanguage=ru\n[idlewatch]\nAwayTime=7\n"
                          "[keepabove]\nKeepAbove=false\n")
            << QByteArray() << QStringList{"[_host] Language", "[idlewatch] AwayTime"}
            << QStringList();
        // The merge works by line, not by section: AwayTime goes from 5 to 7 in the file, NATime
        // is new in the run, and the result has both.
        QTest::newRow("another line of a section the run changed")
            << QByteArray("[idlewatch]\nAwayTime=5\n") << QByteArray("[idlewatch]\nAwayTime=7\n")
            << QByteArray("[idlewatch]\nAwayTime=5\n")
            << QByteArray("[idlewatch]\nAwayTime=5\nNATime=30\n")
            << QByteArray("[idlewatch]\nAwayTime=7\nNATime=30\n") << QByteArray()
            << QStringList{"[idlewatch] AwayTime"} << QStringList();
        // Removing a line counts as changing it. The file turned KeepAbove from false to 0 and the
        // run dropped it, so the file's 0 stays and the line is a conflict. What goes aside is the
        // run's whole configuration, not only the line in dispute.
        QTest::newRow("the same line, differently")
            << start << QByteArray("[_core]\nStatus=40\n[keepabove]\nKeepAbove=0\n") << start
            << QByteArray("[_core]\nStatus=20\n")
            << QByteArray("[_core]\nStatus=20\n[keepabove]\nKeepAbove=0\n")
            << QByteArray("[_core]\nStatus=20\n") << QStringList()
            << QStringList{"[keepabove] KeepAbove"};
        // Both sides reached Status=20 on their own. As they agree, the line is neither a conflict
        // nor reported as kept.
        QTest::newRow("the same line, alike")
            << start << QByteArray("[_core]\nStatus=20\n[keepabove]\nKeepAbove=false\n") << start
            << QByteArray("[_core]\nStatus=20\n[keepabove]\nKeepAbove=false\n")
            << QByteArray("[_core]\nStatus=20\n[keepabove]\nKeepAbove=false\n") << QByteArray()
            << QStringList() << QStringList();
        // The run still holds the line unchanged, yet it must not come back: a removal by hand is
        // an edit like any other and is reported as kept.
        QTest::newRow("a line removed by hand")
            << start << QByteArray("[_core]\nStatus=40\n") << start << start
            << QByteArray("[_core]\nStatus=40\n") << QByteArray()
            << QStringList{"[keepabove] KeepAbove"} << QStringList();
        // The plug-in cannot read the unquoted text and never had it: the file keeps it.
        QTest::newRow("a line the run cannot read")
            << QByteArray("[background]\nBackground=/home/me/pic.png\nPosition=5\n")
            << QByteArray("[background]\nBackground=/home/me/pic.png\nPosition=5\n")
            << QByteArray("[background]\nPosition=5\n") << QByteArray("[background]\nPosition=2\n")
            << QByteArray("[background]\nPosition=2\nBackground=/home/me/pic.png\n") << QByteArray()
            << QStringList() << QStringList();
        // The run changed nothing since its own base, yet its line must be written, because the
        // file never had it. Applying only the run's changes to the file would leave the first
        // save empty.
        QTest::newRow("the first save")
            << QByteArray() << QByteArray() << QByteArray("[_core]\nStatus=40\n")
            << QByteArray("[_core]\nStatus=40\n") << QByteArray("[_core]\nStatus=40\n")
            << QByteArray() << QStringList() << QStringList();
    }
    void mergeKeepsHandEdits()
    {
        QFETCH(QByteArray, diskBase);
        QFETCH(QByteArray, disk);
        QFETCH(QByteArray, oursBase);
        QFETCH(QByteArray, ours);
        QFETCH(QByteArray, result);
        QFETCH(QByteArray, aside);
        QFETCH(QStringList, kept);
        QFETCH(QStringList, conflicts);
        // The rows must hold well-formed text, since the result of parse() is not looked at here.
        const auto sections = [](const QByteArray& text) {
            ConfigFile::Sections s;
            ConfigFile::parse(text.toStdString(), &s);
            return s;
        };
        const auto names = [](const std::vector<std::string>& lines) {
            QStringList out;
            for (const std::string& l : lines)
                out << QString::fromStdString(l);
            return out;
        };
        ConfigFile::Sections theirs;
        ConfigFile::Edits edits;
        const ConfigFile::Sections merged
            = ConfigFile::merge(sections(diskBase), sections(disk), sections(oursBase),
                                sections(ours), &theirs, &edits);
        // Both sides go through serialise(), so the header and the order of sections in a row's
        // text do not matter and a failure prints readable text. The order of lines within a
        // section does count: in the row with the unreadable line, the run's Position comes before
        // the line taken from the file.
        QCOMPARE(QByteArray::fromStdString(ConfigFile::serialise(merged)),
                 QByteArray::fromStdString(ConfigFile::serialise(sections(result))));
        QCOMPARE(names(edits.kept), kept);
        QCOMPARE(names(edits.conflicts), conflicts);
        // Without a conflict nothing is to be set aside, so what merge() leaves in theirs is then
        // not compared.
        if (!conflicts.isEmpty())
            QCOMPARE(QByteArray::fromStdString(ConfigFile::serialise(theirs)),
                     QByteArray::fromStdString(ConfigFile::serialise(sections(aside))));
    }

    // Unlike the round trip, these heads stand in the file as they are, unescaped. "[]" is fine as
    // the text of a section but not as a head, and the whole file is refused rather than read in
    // part.
    void damagedHeads_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("empty section head") << QByteArray("[]\nCount=1\n");
        QTest::newRow("head without its bracket") << QByteArray("[fixture\nCount=1\n");
        // The first line is a head without its closing bracket; this is what a section name with a
        // line break would look like if it were written out as it is.
        QTest::newRow("a name cut by a line break") << QByteArray("[up\ndate]\nCount=1\n");
    }

    void damagedHeads()
    {
        QFETCH(QByteArray, body);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wenlo.conf"));
        // Written past ConfigFile, which would not produce such heads itself.
        QVERIFY(TestFiles::write(path, "# wenlo configuration\n" + body));
        ConfigFile::Sections read;
        QString error;
        QVERIFY(!ConfigFile::read(path, &read, &error));
        QVERIFY2(error.contains(QStringLiteral("damaged")), qPrintable(error));
    }

    // Names that could not be read back as one head line, so they have to be refused before
    // anything is written.
    void sectionNamesThatCannotBeWritten_data()
    {
        QTest::addColumn<QByteArray>("name");
        QTest::newRow("line break") << QByteArray("up\ndate");
        QTest::newRow("carriage return") << QByteArray("up\rdate");
        QTest::newRow("empty") << QByteArray();
    }

    void sectionNamesThatCannotBeWritten()
    {
        QFETCH(QByteArray, name);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wenlo.conf"));
        QString error;
        const ConfigFile::Sections good{{"fixture", "Count=8\n"}};
        QVERIFY(ConfigFile::write(path, good, &error));
        const QByteArray before = contents(path);
        // The good section stays in the set, so a save that merely left out the bad name would
        // succeed and fail the test.
        ConfigFile::Sections bad = good;
        bad[name.toStdString()] = "Key=1\n";
        QVERIFY(!ConfigFile::isSectionName(name.toStdString()));
        QVERIFY(!ConfigFile::write(path, bad, &error));
        QVERIFY2(error.startsWith(QStringLiteral("cannot save ") + path), qPrintable(error));
        // The name may hold a line break, but the message must remain a single line.
        QVERIFY(!error.contains(QLatin1Char('\n')));
        // Nothing of the good file is lost for one odd name.
        QCOMPARE(contents(path), before);
        ConfigFile::Sections read;
        QVERIFY2(ConfigFile::read(path, &read, &error), qPrintable(error));
        QCOMPARE(read, good);
    }

    // The disk takes only `limit` bytes of the new file: the write or only its flush fails.
    void failedWriteKeepsTheOldFile_data()
    {
        // limit is the largest size in bytes that a file may reach during the second save; size
        // goes to sectionsOfSize() for the file already there.
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("size");
        QTest::newRow("nothing fits, small file") << 0 << 223;
        QTest::newRow("4 KiB fit, 9.9 KiB file") << 4096 << 10100;
        QTest::newRow("all but one byte fit") << 10099 << 10100;
        QTest::newRow("large file, half fits") << 50000 << 100000;
    }

    void failedWriteKeepsTheOldFile()
    {
        QFETCH(int, limit);
        QFETCH(int, size);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wenlo.conf"));
        QString error;
        QVERIFY(ConfigFile::write(path, sectionsOfSize(size, 'a'), &error));
        const QByteArray before = contents(path);
        // Longer than the old file and filled with another letter, so a file cut short or made of
        // both would differ from the old contents. For size 10100 this is at least 10200 bytes,
        // against limits of 4096 and 10099.
        const ConfigFile::Sections next = sectionsOfSize(size + 100, 'b');
        // If the new file fitted under the limit, the save would rightly succeed and the row would
        // test nothing.
        QVERIFY(ConfigFile::serialise(next).size() > std::size_t(limit));
        // Declared outside the block so that the limit is already lifted when the checks below run
        // and may have to write to the log.
        bool written = true;
        {
            // The extra parentheses are needed: without them the line declares a function named
            // fsize with a parameter named limit, and no limit is set.
            FileSizeLimit fsize((rlim_t(limit)));
            QVERIFY(fsize.ok());
            written = ConfigFile::write(path, next, &error);
        }
        QVERIFY(!written);
        QVERIFY2(error.startsWith(QStringLiteral("cannot save ") + path + QStringLiteral(": ")),
                 qPrintable(error));
        // The reason has to be that of the failed write itself. Cleaning up the temporary file
        // must not replace the error code before the message is made.
        QVERIFY2(error.contains(systemError(EFBIG)), qPrintable(error));
        QCOMPARE(contents(path), before);
        // Also shows that the partly written temporary file is gone.
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("wenlo.conf")});
        // Once there is room again, the next save works.
        QVERIFY2(ConfigFile::write(path, next, &error), qPrintable(error));
        ConfigFile::Sections read;
        QVERIFY(ConfigFile::read(path, &read, &error));
        QCOMPARE(read, next);
    }

    // The same promise as under a size limit, but with a file system that really runs out of
    // space, so the error is ENOSPC and there may be no room even for a small temporary file.
    void fullDiskKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("oldSize");
        QTest::addColumn<int>("free");
        QTest::newRow("a full disk, 223 bytes") << 223 << 0;
        QTest::newRow("4 KiB free, 9.9 KiB") << 10100 << 4096;
    }

    void fullDiskKeepsTheOldFile()
    {
        QFETCH(int, oldSize);
        QFETCH(int, free);
        // A file system of its own keeps the test from filling the disk that the other tests and
        // the system use.
        TestFiles::SmallDisk disk("size=64k");
        if (!disk.mounted())
            QSKIP("mounting a small tmpfs needs root");
        const QString path = disk.path() + QStringLiteral("/wenlo.conf");
        QString error;
        QVERIFY(ConfigFile::write(path, sectionsOfSize(oldSize, 'a'), &error));
        const QByteArray before = contents(path);
        // Filled only after the old file is in place, as that first save needs room too. The file
        // that takes up the space is the "filler" in the listing below.
        QVERIFY(disk.fillLeaving(free));
        const ConfigFile::Sections next = sectionsOfSize(oldSize + 200, 'b');
        QVERIFY(!ConfigFile::write(path, next, &error));
        QVERIFY2(error.startsWith(QStringLiteral("cannot save ") + path + QStringLiteral(": ")),
                 qPrintable(error));
        QVERIFY2(error.contains(systemError(ENOSPC)), qPrintable(error));
        QCOMPARE(contents(path), before);
        // The list is in parentheses because the macro would otherwise split it at its comma.
        QCOMPARE(entries(disk.path()),
                 (QStringList{QStringLiteral("filler"), QStringLiteral("wenlo.conf")}));
        ConfigFile::Sections read;
        QVERIFY2(ConfigFile::read(path, &read, &error), qPrintable(error));
        // The old configuration must also still be readable on the full disk, not just have the
        // same bytes.
        QCOMPARE(read, sectionsOfSize(oldSize, 'a'));
    }

    void tooLargeToReadBackIsNotWritten()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wenlo.conf"));
        QString error;
        QVERIFY(ConfigFile::write(path, {{"fixture", "Count=8\n"}}, &error));
        const QByteArray before = contents(path);
        // The value alone has MaxSize + 1 bytes with its line break, so the file is over the limit
        // before its header and section head are counted. Saving it would leave a file that the
        // next start refuses to read.
        const ConfigFile::Sections huge{{"fixture", std::string(ConfigFile::MaxSize, 'x') + '\n'}};
        QVERIFY(!ConfigFile::write(path, huge, &error));
        QVERIFY2(error.contains(QStringLiteral("larger than 16 MiB")), qPrintable(error));
        QCOMPARE(contents(path), before);
    }

    void specialFilesAreNotRead_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("reason");
        // Opening a FIFO for reading normally waits until someone opens it for writing, so a plain
        // open would hang the program at its start.
        QTest::newRow("a FIFO") << "fifo"
                                << "is not a regular file";
        QTest::newRow("a link to a FIFO") << "link to fifo"
                                          << "is not a regular file";
        // Reading /dev/zero never reaches an end, so a reader that trusted the end of file would
        // fill the memory.
        QTest::newRow("a link to an endless device") << "link to zero"
                                                     << "is not a regular file";
        QTest::newRow("a folder") << "folder"
                                  << "is not a regular file";
        QTest::newRow("larger than 16 MiB") << "large"
                                            << "is larger than 16 MiB";
    }

    void specialFilesAreNotRead()
    {
        QFETCH(QString, kind);
        QFETCH(QString, reason);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wenlo.conf"));
        const QString fifo = dir.filePath(QStringLiteral("fifo"));
        // Made in every row, and used by the two FIFO rows only. It is first created under its own
        // name, so that it can either be moved to the configuration's path or be linked from
        // there.
        QVERIFY(::mkfifo(QFile::encodeName(fifo).constData(), 0600) == 0);
        if (kind == QLatin1String("fifo"))
            QVERIFY(QFile::rename(fifo, path));
        else if (kind == QLatin1String("link to fifo"))
            QVERIFY(QFile::link(fifo, path));
        else if (kind == QLatin1String("link to zero"))
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        else if (kind == QLatin1String("folder"))
            QVERIFY(QDir().mkpath(path));
        else {
            // A valid beginning: only its size is wrong.
            QVERIFY(TestFiles::write(path, "# wenlo configuration\n[fixture]\nCount=8\n"));
            // One byte over the limit, the smallest size that must be refused. The growth is zero
            // bytes, which most file systems store without using space.
            QVERIFY(QFile::resize(path, ConfigFile::MaxSize + 1));
        }
        TestFiles::FifoWatchdog watchdog(kind.contains(QLatin1String("fifo")) ? fifo : path, 3);
        ConfigFile::Sections read;
        QString error;
        // The result is kept so that the watchdog can be stopped before the first check, as a
        // failed check returns from the test at once.
        const bool ok = ConfigFile::read(path, &read, &error);
        watchdog.stop();
        QVERIFY2(!watchdog.fired(), "the read waited on the FIFO");
        QVERIFY(!ok);
        // The whole message is compared, so the path has to be the configured name, not the target
        // of a link.
        QVERIFY2(error == path + QLatin1Char(' ') + reason, qPrintable(error));
        QVERIFY(read.empty());
    }

    void missingFileIsAnEmptyConfiguration_data()
    {
        QTest::addColumn<bool>("link");
        QTest::newRow("no file") << false;
        QTest::newRow("a link to nothing") << true;
    }

    void missingFileIsAnEmptyConfiguration()
    {
        QFETCH(bool, link);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wenlo.conf"));
        if (link)
            QVERIFY(QFile::link(dir.filePath(QStringLiteral("elsewhere.conf")), path));
        // Filled beforehand, so that a read which merely returns true without clearing the old
        // sections is noticed.
        ConfigFile::Sections read{{"x", "y"}};
        QString error;
        QVERIFY(ConfigFile::read(path, &read, &error));
        QVERIFY(read.empty());
    }

    // Where the configuration's name leads, and whether a save may replace it.
    void savesReplaceOnlyRegularFiles_data()
    {
        // saved tells whether the write must succeed. It does so only where the name leads to a
        // regular file or to nothing yet; a rename over any of the others would destroy it.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("saved");
        QTest::newRow("a link to a device") << "link to device" << false;
        QTest::newRow("a device") << "device" << false;
        QTest::newRow("a link to a FIFO") << "link to fifo" << false;
        QTest::newRow("a FIFO") << "fifo" << false;
        QTest::newRow("a folder") << "folder" << false;
        QTest::newRow("a link to a folder") << "link to folder" << false;
        QTest::newRow("a link to a regular file") << "link to file" << true;
        QTest::newRow("a link to nothing") << "link to nothing" << true;
    }

    void savesReplaceOnlyRegularFiles()
    {
        QFETCH(QString, kind);
        QFETCH(bool, saved);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wenlo.conf"));
        const QString target = dir.filePath(QStringLiteral("target"));
        // The thing is made as target first. A link row then links to it, and any other row moves
        // it to the configuration's path. "link to nothing" makes no target, so its link leads
        // nowhere until the save creates the file.
        const QByteArray targetName = QFile::encodeName(target);
        if (kind.contains(QLatin1String("device"))) {
            // A node of its own in place of /dev/null, so that a fault here cannot harm the
            // system's.
            if (::geteuid() != 0)
                QSKIP("making a device node needs root");
            QVERIFY(::mknod(targetName.constData(), S_IFCHR | 0666, makedev(1, 3)) == 0);
        } else if (kind.contains(QLatin1String("fifo"))) {
            QVERIFY(::mkfifo(targetName.constData(), 0600) == 0);
        } else if (kind.contains(QLatin1String("folder"))) {
            QVERIFY(QDir().mkpath(target));
        } else if (kind == QLatin1String("link to file")) {
            QVERIFY(TestFiles::write(target, "# wenlo configuration\n"));
        }
        if (kind.startsWith(QLatin1String("link")))
            QVERIFY(QFile::link(target, path));
        else if (kind != QLatin1String("link to nothing"))
            QVERIFY(QFile::rename(target, path));
        const bool link = kind.startsWith(QLatin1String("link"));
        // What the name leads to: the thing a refused save must leave alone.
        const QByteArray leadsTo = QFile::encodeName(link ? target : path);
        struct stat before = {};
        // lstat() looks at the thing itself and does not follow a link. It fails only for "link to
        // nothing", whose row returns before existed is checked.
        const bool existed = ::lstat(leadsTo.constData(), &before) == 0;

        const ConfigFile::Sections sections{{"fixture", "Count=8\n"}};
        QString error;
        QCOMPARE(ConfigFile::write(path, sections, &error), saved);
        // Holds for refused saves and for good ones: a save through a link has to put the new file
        // where the link points, not in place of the link.
        if (link)
            QVERIFY2(QFileInfo(path).isSymLink(), "the link itself was replaced");
        if (saved) {
            ConfigFile::Sections read;
            // Read by the target's name, not through the link, to show that the contents arrived
            // there. Both rows with a good save are links, so target is the right name.
            QVERIFY2(ConfigFile::read(target, &read, &error), qPrintable(error));
            QCOMPARE(read, sections);
            return;
        }
        QVERIFY2(error.startsWith(QStringLiteral("cannot save ") + path + QStringLiteral(": ")),
                 qPrintable(error));
        QVERIFY2(error.contains(QLatin1String("not a regular file")), qPrintable(error));
        // Left exactly as it was.
        QVERIFY(existed);
        struct stat after = {};
        QVERIFY(::lstat(leadsTo.constData(), &after) == 0);
        QCOMPARE(after.st_mode & S_IFMT, before.st_mode & S_IFMT);
        // The type alone would not show a replacement by a new node of the same kind; a new inode
        // number does.
        QCOMPARE(after.st_ino, before.st_ino);
        // The link and its target, or the single moved thing: one entry more would be a temporary
        // file left behind.
        QCOMPARE(entries(dir.path()).size(), link ? 2 : 1);
    }

    // Root (sudo keeping a user's HOME) neither writes into a user's folder nor through a
    // user's link; its own link is followed as anyone's.
    void rootLeavesUsersFilesAlone_data()
    {
        // Each row combines a place with an owner. The owner of the link decides, not that of its
        // target: a user's link is refused even when it leads to root's own file, since otherwise
        // a user could choose which file root overwrites.
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("saved");
        QTest::newRow("a user's folder") << "user folder" << false;
        QTest::newRow("a folder to be made in a user's") << "user folder/new" << false;
        QTest::newRow("a user's link to nothing") << "user link to nothing" << false;
        QTest::newRow("a user's link to a file of root's") << "user link to file" << false;
        QTest::newRow("root's own link to nothing") << "link to nothing" << true;
    }
    void rootLeavesUsersFilesAlone()
    {
        QFETCH(QString, kind);
        QFETCH(bool, saved);
        if (::geteuid() != 0)
            QSKIP("the rule holds for root only");
        // The record is in static storage that a later lookup may overwrite, so it is used only
        // before the calls under test, which may look up users themselves.
        struct passwd* nobody = ::getpwnam("nobody");
        QVERIFY(nobody);
        QTemporaryDir dir;
        const QString user = dir.filePath(QStringLiteral("user"));
        QVERIFY(QDir().mkpath(user));
        QVERIFY(::chown(QFile::encodeName(user).constData(), nobody->pw_uid, 0) == 0);
        const QString target = dir.filePath(QStringLiteral("target"));
        if (kind.endsWith(QLatin1String("to file")))
            QVERIFY(TestFiles::write(target, "# wenlo configuration\n[root]\nKeep=1\n"));
        QString path = dir.filePath(QStringLiteral("wenlo.conf"));
        // "user folder" has 11 characters, so mid(11) is empty for the first row and "/new" for
        // the second, giving user/new/wenlo.conf. That folder does not exist, and the save would
        // have to make it.
        if (kind.startsWith(QLatin1String("user folder")))
            path = user + kind.mid(11) + QStringLiteral("/wenlo.conf");
        if (kind.contains(QLatin1String("link"))) {
            QVERIFY(QFile::link(target, path));
            // lchown() changes the owner of the link itself. chown() would follow it and change
            // the target, or fail where there is none.
            if (kind.startsWith(QLatin1String("user")))
                QVERIFY(::lchown(QFile::encodeName(path).constData(), nobody->pw_uid, 0) == 0);
        }

        QString error;
        QCOMPARE(ConfigFile::write(path, {{"fixture", "Count=8\n"}}, &error), saved);
        if (saved)
            return;
        QVERIFY2(error.contains(QLatin1String("nobody")), qPrintable(error));
        // Neither a temporary file nor the "new" folder may have been made before the save was
        // refused.
        QCOMPARE(entries(user), QStringList());
        // With a target, root's file must keep its old section; without one, the save must not
        // have created it through the user's link.
        if (kind.endsWith(QLatin1String("to file"))) {
            ConfigFile::Sections read;
            QVERIFY(ConfigFile::read(target, &read, &error));
            QCOMPARE(read, (ConfigFile::Sections{{"root", "Keep=1\n"}}));
        } else {
            QVERIFY(!QFileInfo::exists(target));
        }
        // Nor is a broken file of the user's moved aside.
        QVERIFY(TestFiles::write(user + QStringLiteral("/wenlo.conf"), "damaged"));
        // An empty name means that nothing was moved; the reason is then in error and names the
        // owner of the folder.
        QVERIFY(ConfigFile::setAside(user + QStringLiteral("/wenlo.conf"), &error).isEmpty());
        QVERIFY2(error.contains(QLatin1String("nobody")), qPrintable(error));
    }

    void devicesAreNotSetAside()
    {
        if (::geteuid() != 0)
            QSKIP("making a device node needs root");
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wenlo.conf"));
        QVERIFY(::mknod(QFile::encodeName(path).constData(), S_IFCHR | 0666, makedev(1, 3)) == 0);
        QString why;
        QVERIFY(ConfigFile::setAside(path, &why).isEmpty());
        QVERIFY(!why.isEmpty());
        // Still under its own name: a device is not a damaged configuration, and moving it away
        // would take it from whoever uses it.
        QCOMPARE(entries(dir.path()), QStringList{QStringLiteral("wenlo.conf")});
    }

    void setAsideNeverReplacesAnEarlierOne()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wenlo.conf"));
        QStringList asides;
        // Three rounds in quick succession, so the names must differ even when the clock has
        // hardly moved. The number in the contents tells the files apart afterwards.
        for (int i = 0; i < 3; ++i) {
            QVERIFY(TestFiles::write(path, "damaged " + QByteArray::number(i)));
            QString why;
            const QString aside = ConfigFile::setAside(path, &why);
            QVERIFY2(!aside.isEmpty(), qPrintable(why));
            QVERIFY(aside.startsWith(path + QStringLiteral(".broken-")));
            asides << aside;
        }
        QVERIFY(!QFile::exists(path));
        // Checked only after all three rounds, as a later one could have overwritten an earlier
        // file.
        for (int i = 0; i < 3; ++i)
            QCOMPARE(contents(asides[i]), "damaged " + QByteArray::number(i));
    }

    void staleTemporariesAreRemoved()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("wenlo.conf"));
        const QByteArray config = "# wenlo configuration\n[fixture]\nCount=8\n";
        QVERIFY(TestFiles::write(path, config));
        // An hour in the past, so the files given this time cannot belong to a save still under
        // way.
        const QDateTime old = QDateTime::currentDateTime().addSecs(-3600);
        // name, contents, old
        const struct {
            // stale sets the file's time back, configuration gives it the contents of a real one,
            // and removed is the expected outcome. Each file to be kept differs from the removed
            // ones in one respect: a fresh time, an ending all in lower case, other contents, a
            // digit in the ending, or another name before it.
            const char* name;
            bool configuration;
            bool stale;
            bool removed;
        } files[] = {
            {"wenlo.conf.nqKZPa", true, true, true},   {"wenlo.conf.QwErTy", true, true, true},
            {"wenlo.conf.AbCdEf", true, false, false}, // a save may be under way
            {"wenlo.conf.backup", true, true, false}, // the user's own copy
            {"wenlo.conf.XyZabc", false, true, false}, // not a configuration
            {"wenlo.conf.Ab1dEf", true, true, false},  {"other.conf.nqKZPa", true, true, false},
        };
        for (const auto& f : files) {
            const QString name = dir.filePath(QLatin1String(f.name));
            QVERIFY(TestFiles::write(name, f.configuration ? config : QByteArray("notes\n")));
            // The time is set after writing, since writing sets it to now. ReadWrite opens the
            // file without emptying it, which WriteOnly would do, and the contents are part of
            // what is tested.
            if (f.stale) {
                QFile file(name);
                QVERIFY(file.open(QIODevice::ReadWrite));
                QVERIFY(file.setFileTime(old, QFileDevice::FileModificationTime));
            }
        }
        QCOMPARE(ConfigFile::removeStaleTemporaries(path), 2);
        // The count alone could be right with the wrong two files gone, so each one is checked by
        // name.
        for (const auto& f : files)
            QVERIFY2(QFile::exists(dir.filePath(QLatin1String(f.name))) != f.removed, f.name);
        QCOMPARE(contents(path), config);
    }
};

QTEST_GUILESS_MAIN(TestConfigFile)
#include "tst_configfile.moc"
