/*
 * Runs a callback and turns a std::exception into a reported error and a false result; anything
 * else thrown passes through to the caller.
 */
#include "frontend/engine_call.h"

#include <exception>

#include "sdk/src/common/util/context_scope.h"
#include "sdk/src/common/util/error.h"
#include "sdk/src/common/util/error_handler.h"
#include "sdk/src/common/util/utf.h"

namespace qm {

bool callEngine(const std::function<void()>& call) {
    try {
        call();
        return true;
    } catch (const std::exception& e) {
        ContextScope::get<ErrorHandler>()->nonFatalError(Error(utf8ToWide(e.what())));
        return false;
    }
}

}  // namespace qm
