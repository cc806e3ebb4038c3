// Test support for the window: prompts and a launcher that record what the
// window would show or open instead of blocking or starting programs, a core
// entry that the test steps from outside, and a window on a fresh program
// folder with look-ups of its controls by name.
#pragma once

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDialog>
#include <QHelpEvent>
#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QStatusBar>
#include <QTabWidget>
#include <QTest>
#include <QTextDocument>
#include <QToolTip>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <stdexcept>
#include <thread>
#include <utility>
#include <vector>

#include <grp.h>
#include <unistd.h>

#include "gui/window/main_form.h"
#include "platform/qt/launcher.h"
#include "platform/qt/prompts.h"
#include "platform/qt/thread_priority.h"
#include "settings/run_globals.h"
#include "settings/settings.h"
#include "support/temp_folder.h"

// Waits for a state while the window handles its events and timer. A wait
// lasts as long as the state takes to come, however loaded the machine: only
// a test that hangs reaches the bound, which is the time ctest gives the
// whole test program (tests/CMakeLists.txt).
#define KAVR_TRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, KAVR_STATE_WAIT_MS)
#define KAVR_TRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, KAVR_STATE_WAIT_MS)

namespace kavr_test {

struct ShownBox {
  QString caption;
  QString text;
};

class RecordingPrompts : public platform_qt::Prompts {
 public:
  std::vector<ShownBox> boxes;
  std::vector<QString> questions;
  bool answer = true;
  std::deque<QString> chosen_files;  // answers of the open dialogs; none left: cancelled
  std::vector<QString> dialog_titles;
  std::vector<QString> dialog_filters;
  std::vector<QString> dialog_folders;
  std::vector<QString> modal_forms;
  // Runs while a modal form is up, to click its controls; the form then
  // closes with the result it was given.
  std::function<void(QDialog*)> on_modal;

  // Runs once while the next question is up, before it is answered with
  // the answer given then (as a run goes on behind a modal box).
  std::function<void()> while_asked;

  void inform(QWidget*, const QString& caption, const QString& text) override { boxes.push_back({caption, text}); }
  bool ask(QWidget*, const QString&, const QString& text) override {
    questions.push_back(text);
    const bool given = answer;
    if (while_asked) std::exchange(while_asked, nullptr)();
    return given;
  }
  QString open_file_name(QWidget*, const QString& title, const QString& filter, const QString& folder) override {
    dialog_titles.push_back(title);
    dialog_filters.push_back(filter);
    dialog_folders.push_back(folder);
    if (chosen_files.empty()) return {};
    const QString file = chosen_files.front();
    chosen_files.pop_front();
    return file;
  }
  // What the save dialogs proposed: title, file name, folder, and whether
  // the caller asks its own question before replacing a file ("caller asks").
  std::vector<QStringList> save_dialogs;
  std::deque<QString> saved_files;  // answers of the save dialogs; none left: cancelled
  QString save_file_name(QWidget*, const QString& title, const QString&, const QString&, const QString& file_name,
                         const QString& folder, bool caller_asks) override {
    save_dialogs.push_back({title, file_name, folder, caller_asks ? "caller asks" : "dialog asks"});
    if (saved_files.empty()) return {};
    const QString file = saved_files.front();
    saved_files.pop_front();
    return file;
  }
  int show_modal(QDialog* dialog) override {
    modal_forms.push_back(dialog->objectName());
    if (!on_modal) return QDialog::Accepted;
    dialog->setResult(QDialog::Rejected);
    on_modal(dialog);
    return dialog->result();
  }
};

class RecordingLauncher : public platform_qt::Launcher {
 public:
  std::vector<QUrl> urls;
  std::vector<QStringList> programs;  // the program, then its arguments
  bool desktop_takes_files = true;
  std::map<std::string, QString> variables;
  std::function<void()> on_open_url;

  bool open_url(const QUrl& url) override {
    if (on_open_url) on_open_url();
    urls.push_back(url);
    return desktop_takes_files;
  }
  bool start_program(const QString& program, const QStringList& arguments) override {
    programs.push_back(QStringList{program} + arguments);
    return true;
  }
  QString environment(const char* name) const override {
    const auto found = variables.find(name);
    return found == variables.end() ? QString() : found->second;
  }
};

// A core entry run by the worker thread that does what the test posts, one
// step at a time, and returns when the test finishes it or a stop arrives.
class SteppedCore {
 public:
  CoreEntry entry() {
    return [this](const char* folder) { return run(folder); };
  }

  // Hands a step to the worker; does not wait for it.
  void post(std::function<void()> step) {
    std::lock_guard<std::mutex> hold(lock_);
    steps_.push_back(std::move(step));
    changed_.notify_all();
  }
  // Lets the core return `result`, or throw when `result` is negative.
  void finish(int result) {
    std::lock_guard<std::mutex> hold(lock_);
    result_ = result;
    finished_ = true;
    changed_.notify_all();
  }
  // A stop request then no longer ends the core by itself; the test finishes it.
  void keep_running_after_stop() { ends_on_stop_ = false; }
  int steps_done() const {
    std::lock_guard<std::mutex> hold(lock_);
    return steps_done_;
  }
  bool started() const {
    std::lock_guard<std::mutex> hold(lock_);
    return started_;
  }

  // What the core found when it started.
  std::string folder;
  std::string run_file;
  bool settings_copied = false;
  int nice_value = 0;

 private:
  int run(const char* core_folder) {
    {
      std::lock_guard<std::mutex> hold(lock_);
      folder = core_folder;
      run_file = TempFolder::read(folder + "kav_run.txt");
      settings_copied = std::filesystem::exists(folder + "kav_run.kzs");
      nice_value = platform_qt::this_thread_nice_value();
      started_ = true;
    }
    for (;;) {
      std::function<void()> step;
      {
        std::unique_lock<std::mutex> hold(lock_);
        changed_.wait_for(hold, std::chrono::milliseconds(20),
                          [this] { return finished_ || !steps_.empty(); });
        if (steps_.empty()) {
          if (finished_) {
            if (result_ < 0) throw std::runtime_error("the core failed");
            return result_;
          }
          if (ends_on_stop_ && stop_requested()) return 0;  // a window closed mid-run
          continue;
        }
        step = std::move(steps_.front());
        steps_.pop_front();
      }
      step();
      std::lock_guard<std::mutex> hold(lock_);
      ++steps_done_;
    }
  }

  mutable std::mutex lock_;
  std::condition_variable changed_;
  std::deque<std::function<void()>> steps_;
  int steps_done_ = 0;
  int result_ = 1;
  bool finished_ = false;
  bool started_ = false;
  std::atomic<bool> ends_on_stop_{true};
};

// Finishes a core when it goes out of scope, so that a test that fails half
// way never leaves a window waiting for its worker.
class FinishAtEnd {
 public:
  explicit FinishAtEnd(SteppedCore& core) : core_(core) {}
  ~FinishAtEnd() { core_.finish(0); }

 private:
  SteppedCore& core_;
};

// While it lives, the window's file calls are those of the unprivileged
// user 65534 ("nobody", no other group), whose permission bits bind, where
// the test runs as the superuser: the effective user and group are changed,
// the real ones stay, so that the end of the scope gives the superuser back.
// Run as any other user it changes nothing: the bits bind already.
class EffectiveNobody {
 public:
  static constexpr uid_t kNobody = 65534;
  EffectiveNobody() {
    if (!switched_) return;
    groups_.resize(::getgroups(0, nullptr));
    if (::getgroups(static_cast<int>(groups_.size()), groups_.data()) < 0 || ::setgroups(0, nullptr) != 0 ||
        ::setegid(kNobody) != 0 || ::seteuid(kNobody) != 0)
      throw std::runtime_error("cannot become the user 65534");
  }
  ~EffectiveNobody() {
    if (!switched_) return;
    if (::seteuid(0) != 0 || ::setegid(0) != 0 || ::setgroups(groups_.size(), groups_.data()) != 0) std::abort();
  }
  EffectiveNobody(const EffectiveNobody&) = delete;
  EffectiveNobody& operator=(const EffectiveNobody&) = delete;
  // Whether files the test makes belong to another user than the one acting.
  static bool others_files() { return ::geteuid() == 0; }
  // Makes `folder` and what it holds the acting user's, where the test made
  // them as another.
  static void give(const std::string& folder) {
    if (!others_files()) return;
    bool given = ::chown(folder.c_str(), kNobody, kNobody) == 0;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
      given = ::chown(entry.path().c_str(), kNobody, kNobody) == 0 && given;
    if (!given) throw std::runtime_error("cannot give " + folder + " to the user 65534");
  }

 private:
  const bool switched_ = ::geteuid() == 0;
  std::vector<gid_t> groups_;
};

// A window on a fresh program folder, with a folder "data/" for projects.
class WindowFixture {
 public:
  TempFolder tmp;
  const std::string program = tmp.at("program") + "/";
  const std::string data = tmp.at("data") + "/";
  RecordingPrompts prompts;
  RecordingLauncher launcher;
  std::unique_ptr<TMainFormKavrelin> window;

  explicit WindowFixture(CoreEntry core = {}, bool create = true) {
    std::filesystem::create_directories(program);
    std::filesystem::create_directories(data);
    qputenv("KAVR_PROGRAM_FOLDER", QByteArray::fromStdString(program));
    if (create) make_window(std::move(core));
  }
  ~WindowFixture() { window.reset(); }

  void make_window(CoreEntry core = {}) {
    reset_run_values();
    window = std::make_unique<TMainFormKavrelin>(WindowServices{&prompts, &launcher, std::move(core)});
    window->show();
  }

  // The shared values a run leaves behind, cleared between tests.
  static void reset_run_values() {
    WorkTotal = 0.0;
    WorkDone = 0.0;
    ProjectsDone = 0;
    ProjectsCompleted = 0;
    ProjectsFailed = 0;
    StatusText.set("");
    ShownProjectPath.set("");
    clear_run_requests();
  }

  template <class T = QWidget>
  T* find(const char* name) const {
    T* found = window->findChild<T*>(name);
    if (!found) qFatal("no control named %s", name);
    return found;
  }
  QAction* action(const char* name) const { return find<QAction>(name); }

  void click(const char* button) const { QTest::mouseClick(find<QAbstractButton>(button), Qt::LeftButton); }
  void trigger(const char* item) const { action(item)->trigger(); }

  // A control's own enabled state, whatever its parents'.
  bool enabled(const char* name) const { return !find(name)->testAttribute(Qt::WA_ForceDisabled); }
  bool tab_shown(const char* page) const {
    auto* pages = find<QTabWidget>("PageControlKavrelin");
    return pages->isTabVisible(pages->indexOf(find(page)));
  }
  QString page_in_front() const { return find<QTabWidget>("PageControlKavrelin")->currentWidget()->objectName(); }
  QString label(const char* name) const { return find<QLabel>(name)->text(); }
  QString status() const { return find<QStatusBar>("StatusBarKavrelin")->currentMessage(); }
  QProgressBar* progress() const { return find<QProgressBar>("ProgressBarComputations"); }

  // The nodes of a tree in display order, indented two blanks a level.
  QStringList tree(const char* name) const {
    QStringList lines;
    for (QTreeWidgetItemIterator it(find<QTreeWidget>(name)); *it; ++it) {
      int depth = 0;
      for (QTreeWidgetItem* up = (*it)->parent(); up; up = up->parent()) ++depth;
      lines << QString(2 * depth, ' ') + (*it)->text(0);
    }
    return lines;
  }

  // Copies a fixture project into the data folder under `name`.
  std::string copy_project(const std::string& source, const std::string& name) const {
    std::filesystem::copy_file(source, data + name, std::filesystem::copy_options::overwrite_existing);
    return data + name;
  }
  std::string write_data(const std::string& name, const std::string& text) const {
    std::filesystem::create_directories(std::filesystem::path(data + name).parent_path());
    TempFolder::write(data + name, text);
    return data + name;
  }
};

// The lines of a tooltip as the user reads them: Qt shows it as markup
// where it looks like some. The lines that a text of its own holds end with
// "\n", those it was broken into to fit the screen with a line separator.
inline QString tooltip_shown_lines(const QString& tooltip) {
  if (!Qt::mightBeRichText(tooltip)) return tooltip;
  QTextDocument document;
  document.setHtml(tooltip);
  QString text = document.toRawText();
  for (QChar& c : text) {
    if (c == QChar::ParagraphSeparator || c == QChar(0xfdd0) || c == QChar(0xfdd1)) c = QLatin1Char('\n');
    if (c == QChar::Nbsp) c = QLatin1Char(' ');
  }
  return text;
}

// What the user reads in a tooltip, its lines joined as the text has them.
inline QString tooltip_read(const QString& tooltip) { return tooltip_shown_lines(tooltip).remove(QChar::LineSeparator); }

// The tooltip that `widget` shows where the pointer rests on it at `at`, as
// the user reads it.
inline QString tooltip_shown(QWidget* widget, QPoint at = QPoint(2, 2)) {
  QHelpEvent rest(QEvent::ToolTip, at, widget->mapToGlobal(at));
  QApplication::sendEvent(widget, &rest);
  return tooltip_read(QToolTip::text());
}

// True while a run's private folder is left in the program folder.
inline bool run_folders_left(const WindowFixture& f) {
  for (const auto& entry : std::filesystem::directory_iterator(f.program))
    if (entry.path().filename().string().rfind("run-", 0) == 0) return true;
  return false;
}

// The run file the core found, with its private folder and the data folder masked.
inline std::string masked_run_file(const SteppedCore& core, const WindowFixture& f) {
  std::string text = core.run_file;
  std::string folder = core.folder;
  if (!folder.empty()) folder.pop_back();
  const auto mask = [&text](const std::string& what, const std::string& by) {
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at)) text.replace(at, what.size(), by);
  };
  mask(folder, "<RUN FOLDER>");
  mask(f.data, "<DATA>/");
  return text;
}

// The project text of a small haplotypic project with its samples in one group.
inline std::string small_project(const std::string& title, const std::vector<std::string>& samples) {
  std::string text = "[Profile]\n  Title = \"" + title + "\"\n  NbSamples = " + std::to_string(samples.size()) +
                     "\n  DataType = DNA\n  GenotypicData = 0\n[Data]\n  [[Samples]]\n";
  for (const std::string& sample : samples)
    text += "    SampleName = \"" + sample + "\"\n    SampleSize = 1\n    SampleData = {\n      h1 1 ACGT\n    }\n";
  text += "  [[Structure]]\n    StructureName = \"one\"\n    NbGroups = 1\n    Group = {";
  for (const std::string& sample : samples) text += " \"" + sample + "\"";
  return text + " }\n";
}

// An analysis's loop, run by a core step: it leaves at the abort check after
// a stop.
inline void run_until_stopped() {
  WorkTotal = 10.0;
  settings run_settings;
  while (!run_settings.StopFlag) {
    run_settings.check_abort();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  WorkTotal = 0.0;
}

// As the run driver counts the first `done` project blocks of a run file when
// `failed` of them failed.
inline void projects_ended(int done, int failed = 0) {
  ProjectsCompleted = done - failed;
  ProjectsFailed = failed;
  ProjectsDone = done;
}

// A window with a small project open and its run started on `core`.
inline void start_small_project(WindowFixture& f, SteppedCore& core) {
  f.window->open_file_by_name(f.write_data("pop.kzp", small_project("pop", {"s"})));
  f.click("ToolButtonStart");
  KAVR_TRY_VERIFY(core.started());
}

}  // namespace kavr_test
