// Settings files (".kzs"): one `settings` record as commented text in the
// section "[Setting for Calculations]". The record's operations
// settings::read_settings_file and settings::write_settings_file live in
// settings_file.cpp; this header adds the line writer they share with the
// window's short settings files.
#pragma once

#include <ostream>
#include <string>
#include <vector>

class settings;

// Writes "key=value", a line end, and flushes.
void write_key_value(const char* key, const char* value, std::ostream& out);

// The whole text settings::write_settings_file writes for the record.
std::string settings_file_text(const settings& s);

// The keys a settings file is read by, in the reader's order: its one table
// of keys (the fuzz target's dictionary is checked against it).
std::vector<std::string> settings_file_keys();
