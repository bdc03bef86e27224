// ModletFactory: a process-wide registry of texts keyed by 16-byte values that the runtime keeps
// alive between its first start and its last release. Nothing in this program reads it yet.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>

#include <boost/shared_ptr.hpp>
#include <boost/smart_ptr/enable_shared_from_raw.hpp>

namespace qm {

class ModletFactory : public boost::enable_shared_from_raw {
  public:
    using Key = std::array<std::uint8_t, 16>;

    // The process-wide instance, made under the factory's own mutex on first use. Any thread.
    static boost::shared_ptr<ModletFactory> instance();
    // Drops the process-wide reference; the instance dies with the last other one.
    static void reset();

    std::map<Key, std::wstring> registry;
    std::wstring text;
};

}  // namespace qm
