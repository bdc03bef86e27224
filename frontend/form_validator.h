// FormValidator: one check that a screen runs over its form before it hands the edited values on.
#pragma once

namespace qm {

class FormValidator {
  public:
    virtual ~FormValidator() = default;
    // True when the part of the form it checks may be applied.
    virtual bool validate() = 0;
};

}  // namespace qm
