// A table of the summary page: its own open starts a table, no file.
#pragma once

class SummaryTable {
 public:
  void open(const char* anchor, const char* label, const char* title, const char* heading) const;
};
