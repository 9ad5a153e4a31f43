#pragma once

#include <QObject>
#include <QString>

#include <functional>

// Opens an address in the person's default web browser, without waiting for the browser. The
// opener's own output never reaches ours, which callers may be reading line by line, and it
// would carry the address, which must stay out of every log.
namespace Browser {

// How long the opener may take to say it failed; one still busy then has found a browser.
inline constexpr int patienceMs = 2000;

// Calls `done` once, on the thread of `context`, with whether a browser took the address: false
// when no opener could be started or the opener ended with a failure status (no browser set).
void open(const QString& url, const QObject* context, std::function<void(bool opened)> done);

} // namespace Browser
