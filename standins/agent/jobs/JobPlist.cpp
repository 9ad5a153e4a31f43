/*
 * Builds the job's property list as a libplist tree and returns it as XML bytes. A node added to a
 * dict or an array belongs to that parent, so freeing the root frees the whole tree. Only the
 * job's fields and constants go in, which lets a caller detect a changed job by comparing bytes.
 */
#include "JobPlist.h"

#include <plist/plist.h>

#include <cstdlib>
#include <memory>

namespace JobPlist {

namespace {

struct PlistDeleter {
    void operator()(void* node) const { plist_free(static_cast<plist_t>(node)); }
};

plist_t text(const QString& value) {
    return plist_new_string(value.toUtf8().constData());
}

} // namespace

QByteArray xml(const Job& job) {
    // The one owner of the tree, on every return path; dict only borrows it. Freeing an added node
    // separately would free it twice.
    const std::unique_ptr<void, PlistDeleter> root(plist_new_dict());
    plist_t dict = root.get();
    plist_dict_set_item(dict, "Label", text(job.label));
    plist_t arguments = plist_new_array();
    plist_array_append_item(arguments, text(job.program));
    plist_array_append_item(arguments, text(QStringLiteral("run")));
    plist_dict_set_item(dict, "ProgramArguments", arguments);
    plist_dict_set_item(dict, "RunAtLoad", plist_new_bool(1));
    plist_dict_set_item(dict, "KeepAlive", plist_new_bool(1));
    plist_dict_set_item(dict, "StandardOutPath", text(job.standardOutPath));
    plist_dict_set_item(dict, "StandardErrorPath", text(job.standardErrorPath));
    if (job.labelOverride) {
        plist_t environment = plist_new_dict();
        plist_dict_set_item(environment, "KIVU_RFID_LABEL", text(*job.labelOverride));
        plist_dict_set_item(dict, "EnvironmentVariables", environment);
    }
    char* data = nullptr;
    uint32_t length = 0;
    plist_to_xml(dict, &data, &length);
    if (!data)
        return {};
    // Copies the XML, because data belongs to libplist and is released right after.
    QByteArray result(data, static_cast<qsizetype>(length));
    plist_to_xml_free(data);
    return result;
}

} // namespace JobPlist
