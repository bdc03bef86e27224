/*
 * Passes on the reference from productName, valid only while the plugin's strings are.
 */
#include "frontend/shown_name.h"

#include "engine/plugin.h"
#include "engine/product_name.h"

namespace qm {

const std::wstring& shownName(const Plugin& plugin) {
    return productName(plugin.displayName(), plugin.id());
}

}  // namespace qm
