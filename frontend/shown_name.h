// shownName: the name the window shows for a product. A catalogue may give a display name that is
// empty or only white space; the product's id stands in for it, so no tile or list is left blank.
// Either way it is one of the product's own strings, so sorting by it copies nothing.
#pragma once

#include <string>

namespace qm {

class Plugin;

const std::wstring& shownName(const Plugin& plugin);

}  // namespace qm
