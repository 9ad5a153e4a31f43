/*
 * Reads and rewrites the version strings in a bundle's Info.plist. Both functions load the file
 * through AtomicFile under one size limit; setVersion then edits the parsed tree and writes the
 * whole file back as XML.
 */
#include "BundleInfo.h"

#include "AtomicFile.h"

#include "agent/PropertyList.h"

#include <plist/plist.h>

#include <limits>
#include <memory>

namespace BundleInfo {

namespace {

constexpr qint64 largestInfoPlist = 1024 * 1024;

// plist_t is a plain void pointer, so unique_ptr needs this to release the tree.
struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

} // namespace

std::optional<QString> shortVersion(const QString& infoPlist) {
    const auto data = AtomicFile::read(infoPlist, largestInfoPlist);
    return data ? PropertyList::stringForKey(*data, "CFBundleShortVersionString") : std::nullopt;
}

// On failure it returns false with the reason in error, which must not be null.
bool setVersion(const QString& infoPlist, const QString& version, QString* error) {
    const auto data = AtomicFile::read(infoPlist, largestInfoPlist);
    if (!data || data->isEmpty()) {
        *error = QStringLiteral("Can't read %1.").arg(infoPlist);
        return false;
    }
    plist_t parsed = nullptr;
    plist_from_memory(data->constData(), static_cast<uint32_t>(data->size()), &parsed);
    // Owns the tree from here, so every return below frees it; parsed remains a borrowed pointer.
    const std::unique_ptr<void, PlistDeleter> root(parsed);
    if (!parsed || plist_get_node_type(parsed) != PLIST_DICT) {
        *error = QStringLiteral("%1 is not a property list.").arg(infoPlist);
        return false;
    }
    const QByteArray text = version.toUtf8();
    // The dictionary takes ownership of the new node, which is why the second key gets a node of
    // its own.
    plist_dict_set_item(parsed, "CFBundleShortVersionString", plist_new_string(text.constData()));
    // Replaced only where it already exists, never added.
    if (plist_dict_get_item(parsed, "CFBundleVersion"))
        plist_dict_set_item(parsed, "CFBundleVersion", plist_new_string(text.constData()));
    char* xml = nullptr;
    uint32_t length = 0;
    plist_to_xml(parsed, &xml, &length);
    if (!xml) {
        *error = QStringLiteral("Can't write %1.").arg(infoPlist);
        return false;
    }
    // Copies the text, so libplist's buffer can be released before the write.
    const QByteArray updated(xml, static_cast<qsizetype>(length));
    plist_to_xml_free(xml);
    return AtomicFile::write(infoPlist, updated, AtomicFile::readableByAll, error);
}

} // namespace BundleInfo
