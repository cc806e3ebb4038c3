// The form's files are members; the files main_form_*.cpp open them.
#pragma once
#include <QFile>
#include <fstream>
#include <string>

class MainForm {
 public:
  explicit MainForm(const std::string& log_path);
  void start(const std::string& path);

 private:
  std::ofstream log_;
  std::ifstream settings_;
  QFile kept_;
  int runs_;
};
