// The main window's runs: Start, Pause and Stop, the run file in the run's
// private folder, and the 100 ms timer that shows the progress the core
// publishes and ends the run.
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QStatusBar>
#include <QTabWidget>
#include <QToolButton>
#include <QTreeWidget>

#include <algorithm>
#include <filesystem>

#include "foundation/errors.h"
#include "foundation/paths.h"
#include "gui/program_file.h"
#include "gui/progress_view.h"
#include "gui/run_file.h"
#include "gui/window/main_form.h"
#include "gui/window/plain_text.h"
#include "gui/window/program_texts.h"
#include "gui/window/unphased_dialog.h"
#include "platform/core/files.h"
#include "platform/core/held_folder.h"
#include "platform/qt/launcher.h"
#include "output/sum_stat.h"
#include "platform/qt/prompts.h"
#include "run/run_driver.h"
#include "settings/run_globals.h"

namespace {

bool file_exists(const std::string& path) {
  std::error_code ec;
  return !path.empty() && std::filesystem::is_regular_file(path, ec);
}

constexpr const char* kRunRefusedText =
    "The computations cannot start: the system refused to create the thread that runs them (a limit on the "
    "number of processes or threads, or on memory, has been reached). Nothing was run.";

}  // namespace

void TMainFormKavrelin::set_run_buttons(bool start, bool pause_and_stop, const char* start_caption) {
  ToolButtonStart->setEnabled(start);
  ToolButtonPause->setEnabled(pause_and_stop);
  ToolButtonStop->setEnabled(pause_and_stop);
  if (start_caption) ToolButtonStart->setText(start_caption);
}

void TMainFormKavrelin::StartComputations() {
  if (worker_) {
    // Paused, or finishing after Stop: the same run goes on.
    request_resume();
    set_run_buttons(false, true, resume_caption_);
    return;
  }
  prepare_summary_statistics();
  current_settings_path_ = panels_settings_path();
  run_mode_ = 4;
  // Everything the run reads is written before a worker exists: a save that
  // fails leaves no worker behind, and no run of other values than shown.
  if (!save_settings_file([this](const SettingsSave& save) { return nothing_run_words(save); }, true)) return;
  write_config_file();
  if (!prepare_run_folder()) return;
  if (!start_worker(true, summary_statistics_enabled_)) return;
  set_run_buttons(false, true, resume_caption_);
}

// Whether the run collects the summary statistics, with their definitions
// written for it.
void TMainFormKavrelin::prepare_summary_statistics() {
  summary_statistics_enabled_ =
      CheckBoxSumStat->isChecked() && PageControlKavrelin->isTabVisible(PageControlKavrelin->indexOf(TabSheetSumStats));
  summary_statistics.enabled = summary_statistics_enabled_;
  if (summary_statistics_enabled_) write_sumstat_definitions();
}

// Every kind of run starts here, once its files are written. Conversions keep
// the normal priority. False, with a message, the run folder removed and the
// window as it was before, when the system refuses the run's thread.
bool TMainFormKavrelin::start_worker(bool lower_priority, bool summary_statistics) {
  if (run_mode_ != RUN_MODE_TRANSLATE) {
    run_load_target_.clear();
    run_replaced_file_.clear();
  }
  stop_pressed_ = false;
  status_kept_ = false;
  status_batch_log_.clear();
  status_batch_failed_ = false;
  // No count of an earlier run shows before the core starts its own.
  ProjectsDone = 0;
  ProjectsCompleted = 0;
  ProjectsFailed = 0;
  run_result_page_ = result_page_path_;
  run_log_ = log_file_path_;
  run_path_ = project_path_;
  run_batch_flag_ = batch_flag_;
  run_phase_mark_ = phase_run_mark_;
  // Only the batch this run writes may be opened at its end.
  if (run_phase_mark_) phase_batch_file_name = "none";
  clear_run_requests();
  worker_ = std::make_unique<TKavrcore>(services_.core_entry, run_folder_, lower_priority, summary_statistics);
  worker_->start();
  // A refused thread (a limit on processes, threads or memory) only leaves a
  // warning on stderr and a worker that never runs.
  if (!worker_->isRunning() && !worker_->isFinished()) {
    release_worker();
    services_.prompts->inform(this, kavrelin_texts::kNameAndVersion, kRunRefusedText);
    return false;
  }
  if (run_mode_ != RUN_MODE_TRANSLATE) ProgressBarComputations->setTextVisible(true);
  return true;
}

// The run's private folder with its run file, the interface settings the run
// reads and, for a batch, the summaries chosen; for a phase-generation run
// also its own settings file, which becomes the current settings path. False,
// with a message and nothing left behind, when the run cannot be described.
bool TMainFormKavrelin::prepare_run_folder(const settings* phase_run) {
  run_folder_ = make_run_folder(program_folder_, run_folder_lock_);
  if (run_folder_.empty()) {
    services_.prompts->inform(this, kavrelin_texts::kNameAndVersion,
                              QString::fromStdString("Cannot make a folder for the run in " + program_folder_));
    return false;
  }
  const auto give_up = [this] {
    remove_run_folder(run_folder_);
    run_folder_lock_.unlock();
    run_folder_.clear();
    return false;
  };
  if (phase_run) {
    current_settings_path_ = run_folder_ + kPhaseRunSettingsName;
    if (!phase_run->write_settings_file(my_string(current_settings_path_.c_str()))) {
      services_.prompts->inform(this, kavrelin_texts::kNameAndVersion,
                                QString::fromStdString("Cannot write the settings file " + current_settings_path_));
      return give_up();
    }
  }
  run_file_path_ = run_folder_ + "kav_run.txt";
  if (!write_run_file()) return give_up();
  // A run on the interface settings reads this copy: one cut short would
  // run other values than the panels show. They are the settings a run
  // reads, so a link on their way that the user did not make is followed
  // only where its maker may read what it leads to: what another member's
  // link leads to never reaches a page through the run.
  const std::string copy = run_folder_ + "kav_run.kzs";
  std::string refusal;
  const platform::Descriptor interface{pin_interface_settings(interface_settings_path_, refusal)};
  if (!refusal.empty() && run_mode_ == RUN_MODE_INTERFACE_SETTINGS) {
    services_.prompts->inform(this, kavrelin_texts::kNameAndVersion,
                              QString::fromStdString("The settings file \"" + interface_settings_path_ +
                                                     "\" is not read: " + refusal + ". Nothing was run."));
    return give_up();
  }
  if ((interface.fd < 0 ||
       !copy_file_replacing(platform::descriptor_path(interface.fd).c_str(), copy.c_str())) &&
      run_mode_ == RUN_MODE_INTERFACE_SETTINGS) {
    services_.prompts->inform(this, kavrelin_texts::kNameAndVersion,
                              QString::fromStdString("The settings file \"" + interface_settings_path_ +
                                                     "\" could not be copied into the run's folder \"" +
                                                     run_folder_ + "\". Nothing was run."));
    return give_up();
  }
  // Without the run's copy the run would write other summaries than chosen.
  if (batch_flag_ && run_mode_ != RUN_MODE_TRANSLATE && !write_batch_summary_flags()) return give_up();
  return true;
}

bool TMainFormKavrelin::write_run_file() {
  if (run_mode_ != 1 && run_mode_ != 3)
    run_mode_ = CheckBoxUseAssociatedSettings->isChecked() ? RUN_MODE_ASSOCIATED_SETTINGS : RUN_MODE_INTERFACE_SETTINGS;
  RunFileJob job;
  job.mode = run_mode_;
  job.core_folder = run_folder_;
  job.batch = batch_flag_;
  job.project_path = project_path_;
  for (int i = 0; i < batch_entries_.item_count; ++i) job.batch_entries.emplace_back(batch_entries_[i].text);
  job.append_results = CheckBoxAppendResults->isChecked();
  job.keep_null_distributions = CheckBoxKeepAMOVANullDistrib->isChecked();
  job.specific_settings_path = current_settings_path_;
  job.conversion = conversion_request();
  const std::vector<std::string> lines = run_file_lines(job);
  const std::string refusal = run_file_refusal(lines);
  if (!refusal.empty()) {
    services_.prompts->inform(this, "Invalid file name", QString::fromStdString(refusal));
    return false;
  }
  run_projects_ = run_project_paths(job);
  run_entries_ = job.batch ? job.batch_entries : std::vector<std::string>();
  return ::write_run_file(run_file_path_, lines);
}

void TMainFormKavrelin::PauseComputations() {
  if (!worker_) return;
  request_pause();
  set_run_buttons(true, false, resume_caption_);
}

// The run winds down at the core's next check; Start comes back only when
// the worker has ended (the timer's end of the run).
void TMainFormKavrelin::StopComputations() {
  if (!worker_) return;
  stop_pressed_ = true;
  request_stop();
  set_run_buttons(false, false, nullptr);
}

void TMainFormKavrelin::TimerKavrelinTimer() {
  if (!worker_) {
    if (++idle_ticks_ >= 50) {
      idle_ticks_ = 0;
      if (!status_kept_) StatusBarKavrelin->clearMessage();
    }
    return;
  }
  if (worker_->done())
    end_of_run();
  else
    show_progress();
}

// A tick during a run: the shared values only.
void TMainFormKavrelin::show_progress() {
  const std::string status = StatusText.get();
  const ProgressShown shown = progress_shown(progress_percentage(), WorkDone.load(std::memory_order_relaxed));
  ProgressBarComputations->setFormat(QString::fromStdString(shown.caption));
  ProgressBarComputations->setValue(shown.position);
  if (!status.empty() || shown.status_even_empty) StatusBarKavrelin->showMessage(QString::fromStdString(status));
  if (!batch_flag_) return;
  const int done = ProjectsDone.load(std::memory_order_relaxed);
  // The project being run as the batch lists it; the core itself works on
  // its copy in the result folder.
  if (done >= 0 && done < static_cast<int>(run_projects_.size()))
    LabelCurProjInBatch->setText(QString::fromStdString(run_projects_[done]));
  LabelNumProcessedFilesOutput->setText(QString::number(ProjectsCompleted.load(std::memory_order_relaxed)));
  select_batch_entry(done + 1);
}

// The entry is selected and kept in view, in a batch of any length; past
// the last entry the selection stays.
void TMainFormKavrelin::select_batch_entry(int index) {
  if (QTreeWidgetItem* entry = batch_tree_node(index)) {
    TreeViewBatch->setCurrentItem(entry);
    TreeViewBatch->scrollToItem(entry);
  }
}

// Waits for the worker to end, deletes it and the run's folder.
void TMainFormKavrelin::release_worker() {
  worker_->wait();
  worker_.reset();
  remove_run_folder(run_folder_);
  run_folder_lock_.unlock();
  run_folder_.clear();
  clear_run_requests();
}

void TMainFormKavrelin::end_of_run() {
  RunEnding ending;
  // A file the run left unwritten (a batch summary, "ssOutput.txt") fails
  // it, as it fails kavrcore; a conversion answers for its target alone.
  if (run_mode_ != RUN_MODE_TRANSLATE) ending.unwritten = left_unwritten();
  const bool succeeded = worker_->core_result() != 0 && ending.unwritten.empty();
  ending.stopped = stop_pressed_;
  ending.succeeded = succeeded;
  ending.batch = run_batch_flag_ && run_mode_ != RUN_MODE_TRANSLATE;
  ending.projects = static_cast<int>(run_projects_.size());
  ending.completed = ProjectsCompleted.load(std::memory_order_relaxed);
  ending.failed = ProjectsFailed.load(std::memory_order_relaxed);
  // A conversion's log lies beside its source, not with the open project
  // that "View Log file" shows. The core names it only where this conversion
  // wrote it whole: a file of that name may be another user's, or an earlier
  // log; a conversion without one is among the projects without a log.
  if (!ending.batch) ending.log = run_mode_ == RUN_MODE_TRANSLATE ? translation_log() : run_log_;
  if (!file_exists(ending.log)) ending.log.clear();
  ending.phase_run = run_phase_mark_;
  if (run_phase_mark_ && file_exists(phase_batch_file_name.text)) ending.phase_files = phase_batch_file_name.text;
  ProgressBarComputations->setTextVisible(false);
  ProgressBarComputations->setFormat("0 % done");
  release_worker();
  ending.without_log = reasons_without_log();
  if (ending.batch) ending.failed_entries = failed_batch_entries();

  set_run_buttons(run_mode_ != RUN_MODE_TRANSLATE, false, start_caption_);
  ProgressBarComputations->setValue(0);
  if (run_batch_flag_ || run_mode_ == RUN_MODE_TRANSLATE) {
    // The entry that ended the run (the one that failed or was stopped, or
    // the last), also when it ended within the tick that showed the one
    // before it.
    const int ended =
        entry_that_ended_run(ProjectsDone.load(std::memory_order_relaxed), ending.completed, ending.failed);
    if (run_batch_flag_ && batch_flag_ && ended > 0) select_batch_entry(ended);
    LabelCurProjInBatch->clear();
    // The projects that ran to their end, a stopped one with them; never
    // those that failed or were not processed.
    if (ending.batch)
      LabelNumProcessedFilesOutput->setText(QString::number(ending.completed));
    else
      LabelNumProcessedFilesOutput->setText(LabelNumFilesOutput->text());
    if (run_mode_ == RUN_MODE_TRANSLATE) end_conversion(succeeded);
  } else if (!run_phase_mark_) {
    // Only a page this run wrote is opened, also after it failed: a project
    // that did not run leaves whatever stands at that name (another run's
    // live page, an earlier one's) closed.
    const std::vector<std::string> pages = pages_written();
    if (std::find(pages.begin(), pages.end(), run_result_page_) != pages.end() && file_exists(run_result_page_))
      services_.launcher->open_url(QUrl::fromLocalFile(QString::fromStdString(run_result_page_)));
  } else {
    phase_run_mark_ = false;
    // A stopped run wrote only part of its phase files: they are no batch to
    // analyse.
    const std::string phase_batch = phase_batch_file_name.text;
    if (!stop_pressed_ && file_exists(phase_batch)) {
      batch_flag_ = true;
      batch_member_flag_ = false;
      open_file_by_name(phase_batch);
    } else if (stop_pressed_) {
      forget_recent_project(phase_batch);
    }
  }
  // After whatever the end opened, which would not replace it.
  const std::string status = end_of_run_status(ending);
  StatusBarKavrelin->showMessage(QString::fromStdString(status));
  // The whole status, and every project without a log: not only the first.
  StatusBarKavrelin->setToolTip(plain_tooltip(QString::fromStdString(end_of_run_tooltip(ending))));
  status_kept_ = status != "Computations are over";
  const bool this_batch = ending.batch && file_open_ && batch_flag_ && platform::same_file(project_path_, run_path_);
  status_batch_log_ = this_batch ? end_of_run_log(ending) : std::string();
  status_batch_failed_ = this_batch && !ending.failed_entries.empty();
  idle_ticks_ = 0;
}

// Why a project of the run that wrote no log failed, as the core said. An
// absolute batch entry is the usual cause of a project that cannot be
// opened: the core reads it after the batch's folder.
std::string TMainFormKavrelin::reason_without_log(const ProjectWithoutLog& project) const {
  const auto at = static_cast<std::size_t>(project.block);
  if (project.opened || at >= run_entries_.size() || run_entries_[at].rfind('/', 0) != 0) return project.reason;
  return project.reason + " (a batch names its projects relative to its own folder)";
}

std::vector<std::string> TMainFormKavrelin::reasons_without_log() const {
  std::vector<std::string> reasons;
  for (const ProjectWithoutLog& project : projects_without_log()) reasons.push_back(reason_without_log(project));
  return reasons;
}

// The projects of a batch run that failed, as the batch lists them, each
// with its log or why it wrote none.
std::vector<RunEnding::Failed> TMainFormKavrelin::failed_batch_entries() const {
  const std::vector<ProjectWithoutLog> without_log = projects_without_log();
  std::vector<RunEnding::Failed> entries;
  for (const FailedProject& project : failed_projects()) {
    // Only this run's: a core that is not the run driver leaves its records as they were.
    const auto at = static_cast<std::size_t>(project.block);
    if (at >= run_entries_.size() || at >= run_projects_.size() || run_projects_[at] != project.path) continue;
    RunEnding::Failed failed{run_entries_[at], project.log, {}};
    if (failed.log.empty()) {
      const auto said = std::find_if(without_log.begin(), without_log.end(), [&](const ProjectWithoutLog& p) {
        return p.block == project.block && p.path == project.path;
      });
      failed.reason = said != without_log.end() ? reason_without_log(*said) : "no log was written";
    }
    entries.push_back(std::move(failed));
  }
  return entries;
}

// The file the conversion wrote over is shown as it is now; one it failed to
// replace is left as it was, so the window keeps it open as it is, unsaved
// changes too. Otherwise the converted project is opened when asked, if the
// conversion wrote it.
void TMainFormKavrelin::end_conversion(bool converted) {
  if (!run_replaced_file_.empty() && file_open_ && platform::same_file(project_path_, run_replaced_file_)) {
    if (converted) show_replaced_file();
    return;
  }
  if (!run_load_target_.empty() && converted && file_exists(run_load_target_)) {
    batch_member_flag_ = false;
    open_file_by_name(run_load_target_);
  }
}

void TMainFormKavrelin::show_replaced_file() {
  batch_member_flag_ = false;
  const std::string path = project_path_;
  // Written by another spelling of its name, the file may still show its old
  // bytes by this one (and to a run that reads it by this one).
  platform::forget_cached(path);
  if (file_exists(path))
    open_file_by_name(path);
  else
    ToolButtonCloseClick();
}

// ---------------------------------------------------------------------------
// The unphased-data dialog and the phase-generation run

TFormHandlingUnphasedData* TMainFormKavrelin::unphased_dialog() {
  if (FormHandlingUnphasedData) return FormHandlingUnphasedData;
  if (!own_unphased_dialog_) own_unphased_dialog_ = std::make_unique<TFormHandlingUnphasedData>(this);
  return own_unphased_dialog_.get();
}

void TMainFormKavrelin::show_unphased_data_dialog() { services_.prompts->show_modal(unphased_dialog()); }

void TMainFormKavrelin::raise_window() {
  show();
  raise();
  activateWindow();
}

GspTexts TMainFormKavrelin::gsp_edit_texts() const {
  const auto text = [this](const char* name) { return edit(name)->text().toStdString(); };
  GspTexts texts;
  texts.burn_in = text("EditBurninSteps");
  texts.sampling_interval = text("EditSamplingInterval");
  texts.samples = text("EditGibbsSamples");
  texts.alpha = text("EditDirichletAlphaPrior");
  texts.epsilon = text("EditEpsilonPrior");
  texts.gamma = text("EditGammaValue");
  texts.influence_zone = text("EditHetSiteInfluenceZone");
  return texts;
}

// Through the box that shows the option, which the next save copies back.
void TMainFormKavrelin::set_phase_output_option(bool on) {
  box("CheckBoxOutputFiles")->setChecked(on);
  calc_settings_.GibbsOutputGamPhase = on ? 1 : 0;
}

void TMainFormKavrelin::unphased_data_chosen(bool generate_phase_files, const GspTexts& texts) {
  guarded([&] {
    if (!generate_phase_files) {
      phase_run_mark_ = false;
      raise_window();
      return;
    }
    // Every value is read before anything is written or started; a text that
    // is not a number is named as the dialog shows it.
    GspValues values;
    try {
      values = read_gsp_values(texts);
    } catch (const SettingsNumberError& failure) {
      show_number_failure(failure, unphased_dialog());
      return;
    }
    if (worker_) {
      services_.prompts->inform(this, kavrelin_texts::kNameAndVersion,
                                "Computations are running: the phase files can be generated once they are over.");
      return;
    }
    current_settings_path_ = panels_settings_path();
    const std::pair<const char*, const std::string*> copies[] = {
        {"EditBurninSteps", &texts.burn_in},        {"EditSamplingInterval", &texts.sampling_interval},
        {"EditGibbsSamples", &texts.samples},       {"EditDirichletAlphaPrior", &texts.alpha},
        {"EditEpsilonPrior", &texts.epsilon},       {"EditGammaValue", &texts.gamma},
        {"EditHetSiteInfluenceZone", &texts.influence_zone}};
    for (const auto& [name, text] : copies) edit(name)->setText(QString::fromStdString(*text));
    // The run reads a file of its own, written from the settings object.
    save_settings_unasked(values.samples == 0 ? "" : "The phase-generation run does not read that file, and goes on.");
    if (values.samples == 0) {
      phase_run_mark_ = false;
      raise_window();
      return;
    }

    phase_run_mark_ = true;
    const std::string remembered = current_settings_path_;
    run_mode_ = RUN_MODE_SPECIFIC_SETTINGS;
    write_config_file();
    const settings phase_run = phase_run_settings(calc_settings_, values);
    const bool prepared = prepare_run_folder(&phase_run);
    current_settings_path_ = remembered;
    if (!prepared) {
      phase_run_mark_ = false;
      return;
    }
    prepare_summary_statistics();
    if (!start_worker(true, summary_statistics_enabled_)) {
      phase_run_mark_ = false;
      return;
    }
    set_run_buttons(false, true, resume_caption_);
    raise_window();
  });
}
