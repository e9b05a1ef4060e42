#pragma once
// `tolvex --check`: everything a run would touch, resolved and read but never written,
// one line per item: "ok", "warn" or "FAIL", the DOS and the host path, and what to do.
// Each checked item is one function of the list BoardCheckItems(); a new item (the
// session-request settings, say) is a function added to that list, which can read what
// the items before it found in the CheckState.

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "common/bounded_text.h"
#include "bbsfiles/area_record.h"
#include "bbsfiles/config_record.h"
#include "driver/srif_settings.h"

namespace tolvex {

enum class CheckVerdict { kOk, kWarn, kFail };

struct CheckLine {
  CheckVerdict verdict;
  std::string item;  // "netmail folder"
  std::string text;  // what was found, and for warn and FAIL what to do
};

class CheckReport {
 public:
  void Ok(const std::string& item, const std::string& text) { Add(CheckVerdict::kOk, item, text); }
  void Warn(const std::string& item, const std::string& text) { Add(CheckVerdict::kWarn, item, text); }
  void Fail(const std::string& item, const std::string& text) { Add(CheckVerdict::kFail, item, text); }
  void Add(CheckVerdict verdict, const std::string& item, const std::string& text);

  const std::vector<CheckLine>& lines() const { return lines_; }
  bool failed() const;
  // "ok   item: text", one per line, then the tally.
  std::string Text() const;

 private:
  std::vector<CheckLine> lines_;
};

// What the items found, for the items after them.
struct CheckState {
  std::vector<std::string> args;  // the run's arguments, as a run would get them
  bool commercial = false;
  Text255 netmail_argument;
  bool setup_read = false;
  Text255 netmail_folder;
  Text255 semaphore_folder;
  bool netmail_known = false;  // a folder a run would scan (SETUP.FD or argument 3)
  Text255 ra_folder;
  std::optional<ConfigRecord> config;
  std::vector<AreaRecord> areas;  // FILES.RA's, when it was read
  std::set<char> drives_used;     // the drive letters of every path checked
  std::vector<std::string> area_host_folders;  // the areas' folders found on disk
  bool linux_mailer = false;
  std::vector<std::string> user_names;  // USERS.BBS's, when it was read
  const SrifSettings* srif = nullptr;   // with --srif: the session requests' settings
};

using CheckItem = void (*)(CheckState& state, CheckReport& report);
const std::vector<CheckItem>& BoardCheckItems();

// A DOS path with the host path it stands for: "C:\FD\MAIL (/srv/bbs/c/fd/mail)". Notes
// the drive as used.
std::string CheckPathText(CheckState& state, std::string_view dos_path);

// Runs every item over the run's arguments (without the options), prints the report on
// stdout and gives the exit status: 0 when nothing failed, 1 when something did.
// With srif (--srif given), the session requests' settings are checked too. With a fault
// of the configuration file, that fault is the one line reported.
int CheckBoard(const std::vector<std::string>& args, const SrifSettings* srif = nullptr,
               const std::string& config_fault = {});

}  // namespace tolvex
