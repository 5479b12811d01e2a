// The host's configuration file: one section per plug-in holding that plug-in's settings
// text, and the host's own section "_host". Written atomically.
#pragma once

#include <QString>

#include <map>
#include <string>

namespace Wenlo {

class ConfigFile {
public:
    // Section name -> text (lines "Key=value").
    using Sections = std::map<std::string, std::string>;

    // Reads `path`. A missing file is an empty configuration (true). An unreadable or
    // malformed one gives false with a message in `error`; `sections` keeps what was read.
    static bool read(const QString& path, Sections* sections, QString* error);
    // Writes all sections to `path` through a temporary file that replaces it only when
    // complete, so a crash leaves either the old or the new file.
    static bool write(const QString& path, const Sections& sections, QString* error);

    static std::string serialise(const Sections& sections);
    static bool parse(const std::string& text, Sections* sections);
};

} // namespace Wenlo
