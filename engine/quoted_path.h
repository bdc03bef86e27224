// A path as a wide stream writes it, which several messages quote: in double quotes, with '"' and
// '&' inside escaped by a preceding '&'.
#pragma once

#include <boost/filesystem/path.hpp>
#include <string>

namespace qm {

std::wstring quotedPathText(const boost::filesystem::path& path);

}  // namespace qm
