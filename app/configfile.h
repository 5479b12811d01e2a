// SPDX-License-Identifier: MIT
// The host's configuration file: one section per plug-in holding that plug-in's settings
// text, and the host's own section "_host". Written atomically.
#pragma once

#include <QString>

#include <map>
#include <string>
#include <vector>

namespace Wenlo {

class ConfigFile {
public:
    // Section name -> text (lines "Key=value").
    using Sections = std::map<std::string, std::string>;

    // A larger file is not read: it cannot be a configuration this host wrote, and a
    // link to an endless device would otherwise fill the memory.
    static constexpr qint64 MaxSize = qint64(16) << 20;
    // Temporary files of a save that did not finish are removed once this old.
    static constexpr int StaleSeconds = 60;

    // Reads `path`. A missing file is an empty configuration (true). An unreadable or
    // malformed one, one that is not a regular file or one larger than MaxSize gives false
    // with a message in `error`; `sections` keeps what was read. Never blocks (a FIFO in
    // the file's place is not opened).
    static bool read(const QString& path, Sections* sections, QString* error);
    // Writes all sections to `path` through a temporary file that replaces it only when
    // every byte reached the disk, so a crash or a full disk leaves the old file as it
    // was. A link is followed only to a regular file or to nothing; any other kind of
    // file is refused and left untouched. On failure `error` names the file and the
    // system's reason.
    static bool write(const QString& path, const Sections& sections, QString* error);
    // Moves an unreadable configuration out of the way, under a name of its own
    // ("<path>.broken-<date>", never over an earlier one), and returns that name. A device
    // node is never moved: empty, with the reason in `error`.
    static QString setAside(const QString& path, QString* error);
    // Removes what killed saves left beside `path` ("<name>.XXXXXX" files older than
    // StaleSeconds, which a running save cannot own any more); the number removed.
    static int removeStaleTemporaries(const QString& path);

    // Moves `from` out of the way under a name of its own beside `path` (as setAside()
    // names it) and returns that name; empty, with the reason in `error`, on failure.
    static QString moveAside(const QString& from, const QString& path, QString* error);

    // Writes `sections` beside `path` under a name of its own (as moveAside() gives) and
    // returns that name; empty, with the reason in `error`, on failure.
    static QString writeAside(const QString& path, const Sections& sections, QString* error);

    // The lines of the file that another program changed and this host did not, and the
    // ones both changed, each as "[section] Key".
    struct Edits {
        std::vector<std::string> kept;
        std::vector<std::string> conflicts;
    };
    // Joins what a running host would write (`ours`) with the file as it is now on disk
    // (`disk`), line by line ("Key=value", a line without "=" counting as its own key):
    // `oursBase` is what the host had when it last read or wrote the file, `diskBase` what
    // the file held then. A line the host did not change keeps the file's text (also one
    // it cannot read), and one only the host changed takes the host's. Where both changed
    // a line differently the file's wins in the result, and `aside` gets the host's: the
    // result, but with the host's lines where they differ. Lines come in the host's order,
    // then the file's own.
    static Sections merge(const Sections& diskBase, const Sections& disk, const Sections& oursBase,
                          const Sections& ours, Sections* aside, Edits* edits);

    // Whether `name` can be written as a section head and read back as it is: not empty,
    // no line break and no zero byte.
    static bool isSectionName(const std::string& name);

    static std::string serialise(const Sections& sections);
    static bool parse(const std::string& text, Sections* sections);
};

} // namespace Wenlo
