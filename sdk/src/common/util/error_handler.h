// ErrorHandler: where errors that end a job are reported. The innermost one registered
// in a ContextScope is in force.
#pragma once

#include "sdk/src/common/util/error.h"

namespace qm {

class ErrorHandler {
  public:
    virtual ~ErrorHandler() = default;

    virtual void fatalError(Error const& error) = 0;
    virtual void nonFatalError(Error const& error) = 0;

  protected:
    ErrorHandler() = default;
    ErrorHandler(ErrorHandler const&) = default;
    ErrorHandler& operator=(ErrorHandler const&) = default;
};

}  // namespace qm
