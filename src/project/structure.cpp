// The genetic structure: group lists that borrow the project's samples, the
// structure's life cycle and the line reader of the "[[Structure]]" section.
#include "project/structure.h"

#include <new>

#include "foundation/errors.h"

TGroup::TGroup() : MY_TIArrayAsVector<Population>(10, 10) { owns_items = 0; }

TGroup::~TGroup() = default;

Structure::Structure()
    : NbSamplesInGroups(0), NbGroups(0), GroupSizes(nullptr), Groups(nullptr), token_groups_read(0) {}

Structure::~Structure() { clear(); }

void Structure::reset() {
  NbSamplesInGroups = 0;
  NbGroups = 0;
  GroupSizes = nullptr;
  Groups = nullptr;
}

void Structure::clear() {
  if (Groups) {
    for (int g = 0; g < NbGroups; ++g)
      if (Groups[g].item_count > 0) Groups[g].Flush();
    delete[] Groups;
  }
  delete[] GroupSizes;
  reset();
}
