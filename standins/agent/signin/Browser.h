#pragma once

#include <QString>

// Opens an address in the person's default web browser, without waiting for it. The browser's
// own output never reaches ours, which callers may be reading line by line.
namespace Browser {

// False when no browser could be started.
[[nodiscard]] bool open(const QString& url);

} // namespace Browser
