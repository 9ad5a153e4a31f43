#pragma once

#include "Schedule.h"

#include <QString>

#include <optional>

// What the settings, the account and the service say at one moment: the input of both the
// status report and the outcome of a tap.
struct Situation {
    enum class Mode { Door, Keyboard, Event };

    Mode mode = Mode::Door;
    bool signedIn = false;
    bool outage = false;
    std::optional<QString> event; // the one event of event mode, when one is chosen
    // Door mode only: the service's schedule, absent when the service sent one that can't be read.
    std::optional<QList<ScheduledOccurrence>> schedule;

    // Reads config.env, credentials.json and the service's files.
    [[nodiscard]] static Situation current();

    // "door", "keyboard" or "event": KIVU_MODE when it names one of the latter two, else door.
    [[nodiscard]] QString modeName() const;

    // Why events can't be loaded, in words for the person at the desk; absent when they can.
    [[nodiscard]] std::optional<QString> scheduleError() const;

    // Keyboard mode only types badges; it never asks the service anything.
    [[nodiscard]] bool usesService() const { return mode != Mode::Keyboard; }
};
