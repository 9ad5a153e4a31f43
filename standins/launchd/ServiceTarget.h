#pragma once

#include <QString>

#include <optional>
#include <sys/types.h>

// "gui/UID" names a user's domain, "gui/UID/LABEL" one job in it.
struct ServiceTarget {
    uid_t uid = 0;
    std::optional<QString> label; // absent for a domain

    [[nodiscard]] static std::optional<ServiceTarget> parse(const QString& text);
    [[nodiscard]] QString domain() const;
};

// Labels name files in the state folder, so they must be usable as one file name.
[[nodiscard]] bool isValidLabel(const QString& label);
