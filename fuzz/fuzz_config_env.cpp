// config.env: the application's forgiving reader, and the agent's editor that rewrites one line
// of the file while keeping every other line. The input is "KEY=VALUE", a NUL byte, then the
// file; without a NUL it is the file alone and its first line is the argument. Whatever the
// editor writes must read back, in the application's reader, as the setting it was asked to
// write, with every other setting unchanged.
#include "agent/Config.h"
#include "agent/TextRules.h"
#include "files/ConfigEdit.h"

#include <QByteArray>
#include <QString>

#include <cstddef>
#include <cstdint>
#include <variant>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray input(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size));
    const qsizetype nul = input.indexOf('\0');
    const QByteArray file = nul < 0 ? input : input.sliced(nul + 1);
    const Agent::Config before = Agent::parseConfig(file);

    const qsizetype lineEnd = file.indexOf('\n');
    const QString argument = QString::fromUtf8(nul >= 0      ? input.first(nul)
                                               : lineEnd < 0 ? file
                                                             : file.first(lineEnd));
    (void)ConfigEdit::isValidKey(argument);
    const auto parsed = ConfigEdit::parseAssignment(argument);
    const auto* assignment = std::get_if<ConfigEdit::Assignment>(&parsed);
    if (!assignment)
        return 0;
    const QByteArray edited = ConfigEdit::applied(file, *assignment);

    // The reader ignores a file that is not UTF-8 as a whole, so only a readable file says
    // anything about the other settings.
    if (!TextRules::decodeUtf8Strict(file))
        return 0;
    Agent::Config expected = before;
    if (assignment->value.isEmpty())
        expected.remove(assignment->key);
    else
        expected.insert(assignment->key, assignment->value);
    if (Agent::parseConfig(edited) != expected)
        __builtin_trap();
    // Writing the same setting again changes nothing.
    if (ConfigEdit::applied(edited, *assignment) != edited)
        __builtin_trap();
    return 0;
}
