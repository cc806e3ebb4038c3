// Reading a batch file (see batch_file.h).
#include "gui/batch_file.h"

#include <fstream>

void read_batch_entries(const char* path, MY_TArrayAsVector<my_string>& entries) {
  std::ifstream in(path, std::ios::binary);
  entries.Flush();
  my_string line;
  while (in.good()) {
    line.getline(in);
    if (line.length != 0) entries.Add(line);
  }
}
