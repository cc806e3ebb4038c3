// Members declared in main_form.h, opened here.
#include "gui/window/main_form.h"

// Opens the form's files; the constructor initialises its members in declaration order, so log_
// comes before runs_.
MainForm::MainForm(const std::string& log_path)
    : runs_(0), log_(log_path), settings_(log_path)
{
}

void MainForm::start(const std::string& path)
{
    log_.open(path);
    settings_.open(path);
    kept_.open(QIODevice::ReadOnly | QIODevice::Text);
    kept_.resize(0);
}
