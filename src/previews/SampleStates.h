#pragma once

#include "model/BridgeModel.h"

#include <QDateTime>
#include <QList>
#include <QString>

// The five states the preview images show, so that every row and verdict can be seen without a
// bridge. All sample times are offsets from one reference instant.
namespace SampleStates {

struct State {
    QString name;
    BridgeModel::Preview preview;
};

// "ready", "waiting", "attention", "signed-out" and "not-set-up", in that order.
[[nodiscard]] QList<State> all(const QDateTime& now);

} // namespace SampleStates
