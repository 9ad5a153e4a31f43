#pragma once

#include "Schedule.h"

#include <QString>

#include <optional>

// What the settings, the account and the service say at one moment: the input of both the
// status report and the outcome of a tap.
struct Situation {
    enum class Mode { Door, Keyboard, Event };

    // The schedule error of event mode without an event.
    static constexpr char noEventChosen[] =
        "No event is chosen for this reader. Sign in again and choose one.";

    // KIVU_MODE, except that an account tied to an event at sign-in makes event mode (keyboard
    // mode stays: it checks no one in).
    Mode mode = Mode::Door;
    bool signedIn = false;
    bool outage = false;
    // The one event of event mode, when one is chosen: the account's event, else KIVU_EVENT.
    std::optional<QString> event;
    // Door mode only: the service's schedule, absent when the service sent one that can't be read.
    std::optional<QList<ScheduledOccurrence>> schedule;

    // Reads config.env, credentials.json and the service's files.
    [[nodiscard]] static Situation current();

    // "door", "keyboard" or "event", as mode says.
    [[nodiscard]] QString modeName() const;

    // Why taps can't check anyone in to an event, in words for the person at the desk; absent
    // when they can. The window shows it as its "Can't load events" row.
    [[nodiscard]] std::optional<QString> scheduleError() const;

    // Keyboard mode only types badges; it never asks the service anything.
    [[nodiscard]] bool usesService() const { return mode != Mode::Keyboard; }
};
