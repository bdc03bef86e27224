// LabelLine: a parsed paragraph of a label (spans only) or a laid-out line (span copies and runs).
#pragma once

#include <cstdint>
#include <vector>

#include "ui/widgets/label_run.h"
#include "ui/widgets/label_span.h"

namespace qm {

struct LabelLine {
    // displayText index of the first character.
    std::int64_t start = 0;
    // Characters, a paragraph's final line feed included.
    std::int64_t count = 0;
    std::vector<LabelSpan> spans;
    std::vector<LabelRun> runs;
};

}  // namespace qm
