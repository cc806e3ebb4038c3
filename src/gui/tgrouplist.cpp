// Group records of the project outline (see tgrouplist.h).
#include "gui/tgrouplist.h"

namespace kav3 {

TVGroup& TVGroup::operator=(const TVGroup& other) {
  if (this == &other) return *this;
  names.Flush();
  for (int i = 0; i < other.names.item_count; ++i) names.Add(other.names[i]);
  return *this;
}

}  // namespace kav3
