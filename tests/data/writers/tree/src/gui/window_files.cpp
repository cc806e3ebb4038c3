// Window files, each writer on the list.
#include <QDir>
#include <QFile>
#include <QSaveFile>
#include <fstream>

namespace {

// Writes a text file, keeps pictures in a folder and tests whether a file opens for reading.
bool write_config(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
  // Flushing here brings a failed write into the result; the destructor could not report it.
  return static_cast<bool>(out.flush());
}

}  // namespace

class Pictures {
 public:
  explicit Pictures(const QString& folder) : folder_(folder), count_{0} { QDir().mkpath(folder_); }
  bool save(const QString& name, const QByteArray& bytes) {
    // Nothing appears under the final name until commit, so a failed save leaves the earlier
    // picture.
    QSaveFile file(folder_ + "/" + name);
    if (!file.open(QIODevice::WriteOnly)) return false;
    file.write(bytes);
    return file.commit();
  }
  void forget(const QString& name) { QFile::remove(folder_ + "/" + name); }

 private:
  QString folder_;
  int count_;
};

bool is_readable(const QString& path) {
  QFile file(path);
  return file.open(QIODevice::ReadOnly);
}
