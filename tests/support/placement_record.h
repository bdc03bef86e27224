// PlacementRecord: writes the news a window's placement hears, with its answer and verdict, as rows of
// the placement tracker's tests. Frame windows are numbered in the order they appear.
#pragma once

#include <map>
#include <ostream>

#include "platform/linux/window/placement_tracker.h"

namespace qm::test {

class PlacementRecord {
  public:
    explicit PlacementRecord(std::ostream& out) : out_(out) {}
    void write(char const* request, PlacementNews const& news, PlacementAnswer const& answer, Mover verdict);

  private:
    std::ostream& out_;
    std::map<unsigned long, unsigned long> holders_;
};

// While it lives, QM_PLACEMENT_RECORD=1 in the environment writes what every window's placement hears
// to standard error, as PlacementRecord rows.
class PlacementRecordingOnRequest {
  public:
    PlacementRecordingOnRequest();
    ~PlacementRecordingOnRequest();
    PlacementRecordingOnRequest(PlacementRecordingOnRequest const&) = delete;
    PlacementRecordingOnRequest& operator=(PlacementRecordingOnRequest const&) = delete;
};

}  // namespace qm::test
