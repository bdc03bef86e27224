// shownName: the name the window shows for a product, productName of its display name and id: the id
// stands in for a blank display name, so no tile, list or dialog is left without a name. Either way
// it is one of the product's own strings, so sorting by it copies nothing.
#pragma once

#include <string>

namespace qm {

class Plugin;

const std::wstring& shownName(const Plugin& plugin);

}  // namespace qm
