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

// Forms that start a program, or make or grow a file otherwise than by an
// open, each on the list; a type that stands for an output stream counts as one.
class TraceFile : public std::ofstream {
 public:
  explicit TraceFile(const std::string& path) : std::ofstream(path, std::ios::app) {}
};
using Table = std::ofstream;
typedef std::basic_fstream<char> Sheet;

void start(const QString& program, const QStringList& arguments, QProcess& process, char* const argv[])
{
    QProcess::execute(program, arguments);
    QProcess::startDetached(program, arguments);
    process.start(program, arguments);
    process.startDetached();
    process.startCommand(program);
    process.open(QIODevice::ReadOnly);
    QDesktopServices::openUrl(QUrl(program));
    execl("/bin/true", "true", nullptr);
    execlp("true", "true", nullptr);
    execle("/bin/true", "true", nullptr, argv);
    execv("/bin/true", argv);
    execvp("true", argv);
    execvpe("true", argv, argv);
    execve("/bin/true", argv, argv);
    fexecve(3, argv, argv);
    pid_t child;
    posix_spawn(&child, "/bin/true", nullptr, nullptr, argv, argv);
    posix_spawnp(&child, "true", nullptr, nullptr, argv, argv);
}

void make(const char* path, int fd, QFile& file)
{
    mkfifo(path, 0600);
    mkfifoat(AT_FDCWD, path, 0600);
    mknod(path, S_IFIFO | 0600, 0);
    mknodat(AT_FDCWD, path, S_IFIFO | 0600, 0);
    fallocate(fd, 0, 0, 4096);
    posix_fallocate(fd, 0, 4096);
    QFile::moveToTrash(QString(path));
    file.moveToTrash();
    FILE* scratch = tmpfile();
    FILE* other = std::tmpfile();
    FILE* out = fdopen(fd, "w");
}

void typed(const std::string& path)
{
    TraceFile trace(path);
    Table table(path);
    Sheet sheet(path);
}

// None of these starts a program or makes a file: the loop of a dialog and
// of the application, a command split, a descriptor read, a buffer class, a
// container and a pointer given a type's name, a name that begins as a type.
class Counter : public std::streambuf {};
using Rows = std::vector<int>;
typedef std::ofstream* TablePointer;
void look_alikes(QDialog& dialog, int fd, const QString& command)
{
    dialog.exec();
    QApplication::exec();
    QProcess::splitCommand(command);
    FILE* in = fdopen(fd, "r");
    DIR* entries = fdopendir(fd);
    const auto row = TableRow(fd);
    TablePointer none(nullptr);
    Rows rows(3);
}
