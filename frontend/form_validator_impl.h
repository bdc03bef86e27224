// detail::FormValidatorImpl: the FormValidator of one form row, which answers through the row's own
// validate(); it keeps the row alive.
#pragma once

#include <boost/shared_ptr.hpp>
#include <utility>

#include "frontend/form_validator.h"

namespace qm::detail {

template <class Row>
class FormValidatorImpl final : public FormValidator {
  public:
    explicit FormValidatorImpl(boost::shared_ptr<Row> row) : row_(std::move(row)) {}

    bool validate() override { return row_->validate(); }

  private:
    boost::shared_ptr<Row> row_;
};

}  // namespace qm::detail
