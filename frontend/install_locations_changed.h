// Whether an edited configuration puts any kind of product somewhere else than the old one did.
#pragma once

namespace qm {

struct Configuration;

// For each row of the edited table, in order, the first row of the old table with the same format
// is compared: a different folder (element by element) or a different enabled flag is a change. A
// format the old table lacks is no change.
bool installLocationsChanged(const Configuration& old, const Configuration& edited);

}  // namespace qm
