// Group records of the project outline that the window reads from a project
// file: one group of the genetic structure is the list of its member sample
// names in the order the file gives them.
#pragma once

#include "foundation/array_vector.h"
#include "foundation/my_string.h"

namespace kav3 {

class TVGroup {
 public:
  MY_TArrayAsVector<my_string> names{0, 5};

  TVGroup() = default;
  TVGroup(const TVGroup& other) { *this = other; }
  // Empties the group, keeping its storage, and appends the other's names in
  // order; the growing array of groups copies its slots through this.
  TVGroup& operator=(const TVGroup& other);

  int count() const { return names.item_count; }
  const my_string& name(int i) const { return names[i]; }
  void add(const my_string& name) { names.Add(name); }
};

}  // namespace kav3
