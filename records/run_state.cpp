#include "records/run_state.h"

#include "records/rounding.h"

namespace wb {

void ChoiceList::set(std::int64_t position, float code) {
  if (position < 0) return;
  auto index = static_cast<std::size_t>(position);
  if (index >= codes_.size()) {
    codes_.resize(index + 1 + index / 2, 0.0f);
    menu_codes_.resize(codes_.size(), 0);
  }
  codes_[index] = code;
  menu_codes_[index] = menu_code(code);
}

}  // namespace wb
