#pragma once

#include <QByteArray>

// JSON written with single quotes, so test tables stay readable without raw strings (which moc
// misreads): j("{'pid':1}") is {"pid":1}.
[[nodiscard]] inline QByteArray j(const char* text) {
    QByteArray json(text);
    json.replace('\'', '"');
    return json;
}
