// shownName: the name the window shows for a product. A catalogue may give a display name that is
// empty or only white space; the product's id stands in for it, so no tile or list is left blank.
#pragma once

#include <string>

namespace qm {

class Plugin;

std::wstring shownName(const Plugin& plugin);

}  // namespace qm
