// The scale wave's tuning, shared by the carried stack and the stack component: it has no defaults, and a
// column without it would pulse forever or never, so loading refuses it unset or out of range.
#pragma once
#include "platform/Asset.h"

inline void validateWaveTuning(float scaleRatio, float scaleFrequency, float scaleDamping, const DataContext& where,
                               DataReport& report) {
    if (scaleRatio < 1 || scaleRatio > 5) where.fail(report, "scaleRatio", "must be set, 1 to 5");
    if (scaleFrequency < 1 || scaleFrequency > 10) where.fail(report, "scaleFrequency", "must be set, 1 to 10");
    if (scaleDamping < 1 || scaleDamping > 30) where.fail(report, "scaleDamping", "must be set, 1 to 30");
}
