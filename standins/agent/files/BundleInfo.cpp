#include "BundleInfo.h"

#include "AtomicFile.h"

#include "agent/PropertyList.h"

#include <plist/plist.h>

#include <limits>
#include <memory>

namespace BundleInfo {

namespace {

constexpr qint64 largestInfoPlist = 1024 * 1024;

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

} // namespace

std::optional<QString> shortVersion(const QString& infoPlist) {
    const auto data = AtomicFile::read(infoPlist, largestInfoPlist);
    return data ? PropertyList::stringForKey(*data, "CFBundleShortVersionString") : std::nullopt;
}

bool setVersion(const QString& infoPlist, const QString& version, QString* error) {
    const auto data = AtomicFile::read(infoPlist, largestInfoPlist);
    if (!data || data->isEmpty()) {
        *error = QStringLiteral("Can't read %1.").arg(infoPlist);
        return false;
    }
    plist_t parsed = nullptr;
    plist_from_memory(data->constData(), static_cast<uint32_t>(data->size()), &parsed);
    const std::unique_ptr<void, PlistDeleter> root(parsed);
    if (!parsed || plist_get_node_type(parsed) != PLIST_DICT) {
        *error = QStringLiteral("%1 is not a property list.").arg(infoPlist);
        return false;
    }
    const QByteArray text = version.toUtf8();
    plist_dict_set_item(parsed, "CFBundleShortVersionString", plist_new_string(text.constData()));
    if (plist_dict_get_item(parsed, "CFBundleVersion"))
        plist_dict_set_item(parsed, "CFBundleVersion", plist_new_string(text.constData()));
    // Written back in the form it was read in: as XML, a binary list could read differently, since
    // XML holds no control characters and a repeated key counts once there, and last.
    const bool binary = data->startsWith("bplist00");
    char* bytes = nullptr;
    uint32_t length = 0;
    if (binary)
        plist_to_bin(parsed, &bytes, &length);
    else
        plist_to_xml(parsed, &bytes, &length);
    if (!bytes) {
        *error = QStringLiteral("Can't write %1.").arg(infoPlist);
        return false;
    }
    const QByteArray updated(bytes, static_cast<qsizetype>(length));
    if (binary)
        plist_to_bin_free(bytes);
    else
        plist_to_xml_free(bytes);
    // libplist writes some lists it reads, such as a binary one with a key that is not UTF-8, into
    // bytes it cannot read again: such a file is left as it was rather than broken.
    if (PropertyList::stringForKey(updated, "CFBundleShortVersionString") != version) {
        *error = QStringLiteral("Can't write %1 so that it reads back.").arg(infoPlist);
        return false;
    }
    return AtomicFile::write(infoPlist, updated, AtomicFile::readableByAll, error);
}

} // namespace BundleInfo
