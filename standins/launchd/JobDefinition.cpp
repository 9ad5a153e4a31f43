/*
 * Turns the bytes of a property list into a checked job definition, or into one line saying why
 * not. The bytes become a node tree that is freed on return, the label is checked first, and a
 * reader then pulls out the typed values. The caller's error string is shared by these steps and
 * doubles as the failure flag: empty means that nothing has gone wrong so far.
 */
#include "JobDefinition.h"

#include "ServiceTarget.h"

#include <plist/plist.h>

#include <cstdlib>
#include <limits>
#include <memory>

namespace {

// plist_t is a plain void pointer, so the deleter hands the whole tree to plist_free. Nodes
// fetched from the tree belong to it and must not outlive the root.
struct PlistFree {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using PlistRoot = std::unique_ptr<void, PlistFree>;

PlistRoot parseRoot(const QByteArray& data, QString* error) {
    plist_t root = nullptr;
    // The library takes a 32-bit length, so larger input is turned away before the cast could cut
    // it short. Root then stays null and is reported as not a property list.
    if (!data.isEmpty() && data.size() <= std::numeric_limits<uint32_t>::max())
        plist_from_memory(data.constData(), static_cast<uint32_t>(data.size()), &root);
    PlistRoot owned(root);
    // On either error the owner still frees what was parsed, and the caller gets a null root.
    if (!root)
        *error = QStringLiteral("not a property list");
    else if (plist_get_node_type(root) != PLIST_DICT)
        *error = QStringLiteral("the top level is not a dictionary");
    else
        return owned;
    return {};
}

std::optional<QString> stringOf(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    uint64_t length = 0;
    const char* text = plist_get_string_ptr(node, &length);
    if (!text || length > uint64_t(std::numeric_limits<qsizetype>::max()))
        return std::nullopt;
    // The text pointer belongs to the node, so the copy made here is what lets the value outlive
    // the tree.
    return QString::fromUtf8(text, static_cast<qsizetype>(length));
}

// Reads typed values from the job's dictionary and keeps the first complaint.
class DictionaryReader {
public:
    DictionaryReader(plist_t dictionary, QString* error)
        : m_dictionary(dictionary)
        , m_error(error) {}

    // Rests on the caller having cleared the error string; a stale message would read as a failure
    // of this job.
    [[nodiscard]] bool failed() const { return !m_error->isEmpty(); }

    // A missing key is no failure and gives an empty string, while a value of another type is
    // recorded as one.
    QString string(const char* key) {
        plist_t node = plist_dict_get_item(m_dictionary, key);
        if (!node)
            return {};
        const auto value = stringOf(node);
        if (!value)
            fail(key, "is not a string");
        return value.value_or(QString());
    }

    bool boolean(const char* key) {
        plist_t node = plist_dict_get_item(m_dictionary, key);
        if (!node)
            return false;
        if (plist_get_node_type(node) != PLIST_BOOLEAN) {
            // launchd also takes a dictionary of conditions for KeepAlive; failing loudly beats
            // running the job under rules this runner does not follow.
            fail(key, "is not a boolean");
            return false;
        }
        uint8_t value = 0;
        plist_get_bool_val(node, &value);
        return value != 0;
    }

    // Unlike the other readers, this one treats a missing key as a failure. One element that is
    // not a string discards the whole list, so no argument silently shifts position.
    QStringList stringArray(const char* key) {
        plist_t node = plist_dict_get_item(m_dictionary, key);
        if (!node || plist_get_node_type(node) != PLIST_ARRAY) {
            fail(key, "is missing or not an array");
            return {};
        }
        QStringList values;
        const uint32_t count = plist_array_get_size(node);
        for (uint32_t i = 0; i < count; ++i) {
            const auto value = stringOf(plist_array_get_item(node, i));
            if (!value) {
                fail(key, "holds something other than strings");
                return {};
            }
            values.append(*value);
        }
        return values;
    }

    QList<std::pair<QString, QString>> stringDictionary(const char* key) {
        plist_t node = plist_dict_get_item(m_dictionary, key);
        if (!node)
            return {};
        if (plist_get_node_type(node) != PLIST_DICT) {
            fail(key, "is not a dictionary");
            return {};
        }
        QList<std::pair<QString, QString>> entries;
        plist_dict_iter iterator = nullptr;
        plist_dict_new_iter(node, &iterator);
        for (;;) {
            char* name = nullptr;
            plist_t item = nullptr;
            // The library allocates the name, which must be freed on every pass, but only lends
            // the item. A null item marks the end.
            plist_dict_next_item(node, iterator, &name, &item);
            if (!item) {
                free(name);
                break;
            }
            const QString entryName = QString::fromUtf8(name);
            free(name);
            const auto value = stringOf(item);
            // Environment entries take the form NAME=value, so a name with '=' would be split
            // elsewhere: "A=B" with value "c" would read as A set to "B=c".
            if (!value || entryName.isEmpty() || entryName.contains(QLatin1Char('='))) {
                fail(key, "holds an entry that is not a variable name with a string value");
                break;
            }
            entries.append({entryName, *value});
        }
        free(iterator);
        return entries;
    }

    // Later complaints are dropped, so the message is the first problem in the order parse reads
    // the keys.
    void fail(const char* key, const char* problem) {
        if (!failed())
            *m_error = QLatin1String(key) + QLatin1Char(' ') + QLatin1String(problem);
    }

private:
    plist_t m_dictionary;
    QString* m_error;
};

std::optional<QString> labelFrom(plist_t dictionary, QString* error) {
    const auto label = stringOf(plist_dict_get_item(dictionary, "Label"));
    if (!label)
        *error = QStringLiteral("Label is missing or not a string");
    else if (!isValidLabel(*label))
        *error = QStringLiteral("Label must be a non-empty name without '/'");
    else
        return label;
    return std::nullopt;
}

} // namespace

// Checks nothing beyond the label, so a list whose other keys are unusable can still name its job.
std::optional<QString> JobDefinition::parseLabel(const QByteArray& data, QString* error) {
    error->clear();
    const PlistRoot root = parseRoot(data, error);
    return root ? labelFrom(root.get(), error) : std::nullopt;
}

std::optional<JobDefinition> JobDefinition::parse(const QByteArray& data, QString* error) {
    error->clear();
    const PlistRoot root = parseRoot(data, error);
    if (!root)
        return std::nullopt;
    auto label = labelFrom(root.get(), error);
    if (!label)
        return std::nullopt;

    // The readers return defaults after a failure, so parse can read every key in a row and check
    // once at the end. Nothing from this half-filled job leaves the function if a reader
    // complained.
    DictionaryReader reader(root.get(), error);
    JobDefinition job;
    job.label = std::move(*label);
    job.programArguments = reader.stringArray("ProgramArguments");
    job.runAtLoad = reader.boolean("RunAtLoad");
    job.keepAlive = reader.boolean("KeepAlive");
    job.standardOutPath = reader.string("StandardOutPath");
    job.standardErrorPath = reader.string("StandardErrorPath");
    job.workingDirectory = reader.string("WorkingDirectory");
    job.environmentVariables = reader.stringDictionary("EnvironmentVariables");
    // The emptiness test must come before first(), which needs an element. An empty array and an
    // array whose first string is empty both end up here.
    if (!reader.failed() && (job.programArguments.isEmpty() || job.programArguments.first().isEmpty()))
        reader.fail("ProgramArguments", "does not name a program");
    if (reader.failed())
        return std::nullopt;
    return job;
}
