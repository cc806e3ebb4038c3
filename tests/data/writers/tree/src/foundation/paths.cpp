// The platform writers may write as they must.
#include <fstream>

void open_output(std::ofstream& file, const std::string& path) { file.open(path); }
