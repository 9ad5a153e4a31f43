#include "PropertyList.h"

#include <plist/plist.h>

#include <cstring>
#include <limits>
#include <memory>

namespace PropertyList {

namespace {

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};
using Plist = std::unique_ptr<void, PlistDeleter>;

Plist parse(const QByteArray& data) {
    if (data.isEmpty() || data.size() > std::numeric_limits<uint32_t>::max())
        return {};
    plist_t root = nullptr;
    plist_from_memory(data.constData(), static_cast<uint32_t>(data.size()), &root);
    return Plist(root);
}

std::optional<QString> text(plist_t node) {
    if (!node || plist_get_node_type(node) != PLIST_STRING)
        return std::nullopt;
    // Read in place by its stored length: the copying getter asserts, and so aborts the process,
    // when a string holds a NUL. No program path or version holds one, so such a string is not
    // text that could answer a look-up.
    uint64_t length = 0;
    const char* value = plist_get_string_ptr(node, &length);
    if (!value || length > uint64_t(std::numeric_limits<qsizetype>::max()) ||
        std::memchr(value, '\0', static_cast<size_t>(length)))
        return std::nullopt;
    return QString::fromUtf8(value, static_cast<qsizetype>(length));
}

plist_t item(const Plist& root, const char* key) {
    if (!root || plist_get_node_type(root.get()) != PLIST_DICT)
        return nullptr;
    return plist_dict_get_item(root.get(), key);
}

} // namespace

std::optional<QString> stringForKey(const QByteArray& data, const char* key) {
    const Plist root = parse(data);
    return text(item(root, key));
}

std::optional<QString> firstStringOfArray(const QByteArray& data, const char* key) {
    const Plist root = parse(data);
    plist_t array = item(root, key);
    if (!array || plist_get_node_type(array) != PLIST_ARRAY)
        return std::nullopt;
    const uint32_t size = plist_array_get_size(array);
    if (size == 0)
        return std::nullopt;
    for (uint32_t i = 1; i < size; ++i) {
        if (plist_get_node_type(plist_array_get_item(array, i)) != PLIST_STRING)
            return std::nullopt;
    }
    return text(plist_array_get_item(array, 0));
}

} // namespace PropertyList
