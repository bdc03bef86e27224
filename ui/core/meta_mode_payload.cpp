/*
 * Defines the shared empty payload, initialized at compile time by constinit.
 */
#include "ui/core/meta_mode_payload.h"

namespace qm {

constinit const MetaModePayload emptyPayload{};

}  // namespace qm
