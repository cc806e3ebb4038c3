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

// Whether a run computes from the settings file at `path` what it computes
// from the file written for `s`: both read by the settings reader into fresh
// records, as a run's record starts, and compared field by field, so that the
// same values in other bytes (CR LF line ends, comments, other spacing) hold.
// Keys that no run computes with and no panel shows are passed over (those
// the window sets itself, such as GameticPhaseIsKnown, TestSignificanceAMOVA
// and TestSignificancePairewiseFST, and those of older files), and with
// `run_file_flags` KeepNullDistrib, which a run takes from its run file.
// False for a file no run can read. `differing`, when given, receives the
// keys of the fields that differ, in reading order.
bool settings_file_holds(const std::string& path, const settings& s, bool run_file_flags,
                         std::vector<std::string>* differing = nullptr);

// The keys a settings file is read by, in the reader's order: its one table
// of keys (the fuzz target's dictionary is checked against it).
std::vector<std::string> settings_file_keys();
