#pragma once

#include "JobDefinition.h"

#include <QByteArray>

// The lines print shows from a job's definition, one tab-indented "key = value" line each.
// Rendered when the job is bootstrapped and kept beside its record, so that print, run every
// few seconds, needs neither a property-list parser nor Qt.
namespace JobSummary {

[[nodiscard]] QByteArray render(const JobDefinition& job);

} // namespace JobSummary
