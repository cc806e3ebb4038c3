// One form of writing a line, each on the list; then look-alikes that write nothing.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <QFile>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "summary/summary_layout.h"

namespace fs = std::filesystem;

std::ofstream trace_file("trace.txt");
std::ofstream open_trace(const std::string& path);  // a function, no stream

int open_by(const char* path, int flags) { return ::open(path, flags, 0600); }
int open_in(int folder, const char* name, bool append) { return openat(folder, name, append ? O_APPEND : O_RDONLY); }
void keep(const std::string& path, std::ios::openmode mode) { std::fstream file(path, mode); }
bool reopen(QFile& file, QIODevice::OpenMode mode) { return file.open(mode); }
bool reopen_kept(QFile& file) { return file.QFile::open(QIODevice::Append); }

void cut(const char* path, int fd, const QString& name)
{
    truncate(path, 0);
    ftruncate(fd, 0);
    fs::resize_file(path, 0);
    QFile::resize(name, 0);
}

void share(const char* path, int fd, const QString& name)
{
    chmod(path, 0666);
    fchmod(fd, 0666);
    fchmodat(AT_FDCWD, path, 0666, 0);
    chown(path, 0, 0);
    fchown(fd, 0, 0);
    lchown(path, 0, 0);
    fchownat(AT_FDCWD, path, 0, 0, 0);
    std::filesystem::permissions(path, fs::perms::all);
    QFile::setPermissions(name, QFile::WriteOther);
}

void launch(const char* command)
{
    FILE* out = popen(command, "w");
    system(command);
    std::system(command);
    pclose(out);
}

void wide(const std::string& path)
{
    std::wofstream names(path);
    std::wfstream table(path);
}

class Trace {
 public:
  explicit Trace(const std::string& path) : out_(path) {}

 private:
  std::ofstream out_;
};

#define TRACE_TO(path) std::ofstream(path, std::ios::app)
#define TRACE_ERRORS() TRACE_TO("errors.txt")

void trace_twice(const char* first, const char* second)
{
    TRACE_TO(first) << "one";
    TRACE_TO(second) << "two";
}

void trace_errors() { TRACE_ERRORS() << "error"; }

// None of these writes: literal read-only flags, readers, another object's
// members, a variable or parameter of a writer's name, a macro never used.
#define UNUSED_TRACE(path) std::ofstream(path)
void read_rows(const std::string& path, std::vector<int>& rows, bool truncate, const SummaryTable& table)
{
    const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW);
    std::ifstream in(path, std::ios::binary);
    in.open(path);
    std::fstream both(path, std::ios::in);
    QFile file(QString::fromStdString(path));
    file.open(QIODevice::ReadOnly | QIODevice::Text);
    rows.resize(truncate ? 0 : rows.size());
    table.open("rows", "Rows", "Rows", "Row");
    const auto perms = fs::status(path).permissions();
    auto* system = &rows;
    system->clear();
    // chmod(path, 0666); popen("x", "r"); TRACE_TO(path);
    const char* text = "truncate(path, 0); std::system(\"rm\")";
}
