// Reading a batch file (see batch_file.h).
#include "gui/batch_file.h"

#include <fstream>

#include "foundation/paths.h"

void read_batch_entries(const char* path, MY_TArrayAsVector<my_string>& entries) {
  entries.Flush();
  // A pipe or a device there is not read, nor waited on.
  std::ifstream in;
  if (open_input(in, path, std::ios::in | std::ios::binary) != 1) return;
  my_string line;
  while (in.good()) {
    line.getline(in);
    if (line.length != 0) entries.Add(line);
  }
}
