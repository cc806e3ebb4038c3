// Copies of a project, each writer on the list, and look-alikes that write nothing.
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <vector>

namespace fs = std::filesystem;

int keep_copy(const char* folder, const char* name)
{
    fs::create_directory(folder);
    const int fd = ::open(name,
                          O_WRONLY | O_CREAT | O_EXCL, 0600);
    if (fd < 0) return 0;
    ::close(fd);
    return ::rename(name, folder) == 0;
}

void Cleaner::delete_copies()
{
    const auto drop = [](const char* path) { unlink(path); };
    drop("a");
    std::filesystem::remove_all("copies");
}

std::ofstream* open_log(const char* path)
{
    std::ofstream* log = new (std::nothrow) std::ofstream;
    if (log) log->open(path, std::ios::app);
    return log;
}

FILE* trace(const char* path)
{
    return fopen(path, "a");
}

// None of these writes: a parameter, the algorithm, reading, comments and text.
void write_rows(std::ofstream& out, std::vector<int>& v, const char* path)
{
    v.erase(std::remove(v.begin(), v.end(), 0), v.end());
    std::ifstream in(path);
    FILE* f = fopen(path, "rb");
    const int fd = open(path, O_RDONLY);
    // std::ofstream x("f"); unlink(path);
    out << "std::ofstream x(\"f\"); rename(a, b)" << R"(remove("f"))" << '\n';
    /* mkdir("d", 0700); */
}

template <class T, class Remove>
void remove_items(std::vector<T>& list, Remove remove)
{
    list.erase(std::remove_if(list.begin(), list.end(), [&](T& item) { return remove(item); }), list.end());
}
