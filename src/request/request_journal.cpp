#include "request/request_journal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <vector>

#include "common/diagnostics.h"
#include "common/runtime_error.h"
#include "common/text_helpers.h"
#include "platform/dos_file.h"

namespace tolvex {
namespace {

std::string Stem(const std::string& held_host) {
  return held_host.ends_with(kHeldSuffix) ? held_host.substr(0, held_host.size() - kHeldSuffix.size()) : held_host;
}

std::vector<std::string> Words(const std::string& line) {
  std::vector<std::string> words;
  std::istringstream in(line);
  for (std::string word; in >> word;) words.push_back(word);
  return words;
}

std::int64_t Number(const std::string& word) { return std::strtoll(word.c_str(), nullptr, 10); }

}  // namespace

std::string JournalPathOf(const std::string& held_host) { return Stem(held_host) + std::string(kJournalSuffix); }
std::string RoomPathOf(const std::string& held_host) { return Stem(held_host) + std::string(kRoomSuffix); }

const ReplyIntent* JournalState::Intent(std::int64_t unit, int seq) const {
  auto found = intents.find({unit, seq});
  return found == intents.end() ? nullptr : &found->second;
}

JournalState ReadJournal(const std::string& host_path) {
  JournalState state;
  platform::RecordFile file;
  if (!file.OpenForReading(host_path, 1).ok()) return state;
  std::vector<std::uint8_t> bytes;
  bool part = false;
  if (!file.ReadAllRecords(&bytes, &part).ok()) return state;
  file.Close().Ignore();
  std::string text(bytes.begin(), bytes.end());
  std::size_t start = 0;
  for (std::size_t end; (end = text.find('\n', start)) != std::string::npos; start = end + 1) {
    std::vector<std::string> w = Words(text.substr(start, end - start));
    if (w.empty()) continue;
    if (w[0] == "held") {
      state.held = true;
    } else if (w[0] == "backed") {
      state.backed = true;
    } else if (w[0] == "done" && w.size() == 2) {
      std::int64_t unit = Number(w[1]);
      if (unit < 0) {
        state.told = true;
      } else if (unit + 1 > state.done_units) {
        state.done_units = unit + 1;
      }
      std::erase_if(state.intents, [&](const auto& entry) { return entry.first.first <= unit; });
    } else if (w[0] == "counted" && w.size() == 4) {
      auto found = state.intents.find({Number(w[1]), static_cast<int>(Number(w[2]))});
      if (found != state.intents.end()) (w[3] == "header" ? found->second.header_counted : found->second.user_counted) = true;
    } else if (w[0] == "intent" && w.size() == 12) {
      ReplyIntent intent;
      intent.unit = Number(w[1]);
      intent.seq = static_cast<int>(Number(w[2]));
      intent.reply = static_cast<MsgNumber>(Number(w[3]));
      if (w[4] != "-") intent.counts.area_text = w[4];
      intent.counts.position = static_cast<std::int32_t>(Number(w[5]));
      intent.counts.before = static_cast<std::uint16_t>(Number(w[6]));
      intent.counts.user_index = static_cast<std::int32_t>(Number(w[7]));
      intent.counts.user_before = {static_cast<std::uint32_t>(Number(w[8])), static_cast<std::uint32_t>(Number(w[9])),
                                   static_cast<std::uint32_t>(Number(w[10]))};
      intent.counts.kilobytes = static_cast<std::uint32_t>(Number(w[11]));
      auto [at, fresh] = state.intents.try_emplace({intent.unit, intent.seq}, intent);
      if (!fresh) at->second.reply = intent.reply;  // a later try: its number; the values before stay the first
    }
  }
  return state;
}

platform::ReserveFailure RequestJournal::Begin(const std::string& host_path, std::int64_t request_size) {
  if (int error = file_.Open(host_path)) return {error, "create"};
  if (int error = file_.Append("held " + std::to_string(request_size) + "\n")) {
    file_.Close();
    platform::DeleteHostFile(host_path);
    return {error, "write"};
  }
  return {};
}

void RequestJournal::Continue(const std::string& host_path) {
  if (int error = file_.Open(host_path)) {
    RuntimeError(platform::DosErrorForErrno(error), "open journal " + EscapeRemoteText(host_path, Backslashes::kKept) +
                                                        ": " + std::strerror(error));
  }
  // A line the earlier run did not finish is ended, so that it stays no line.
  platform::RecordFile read;
  std::int64_t size = 0;
  std::uint8_t last = '\n';
  if (read.OpenForReading(host_path, 1).ok()) {
    size = read.SizeInBytes();
    if (size > 0 && read.Seek(size - 1).ok()) read.ReadByte(&last).Ignore();
    read.Close().Ignore();
  }
  if (last != '\n') Append("\n");
}

void RequestJournal::Append(const std::string& line) {
  if (int error = file_.Append(line)) {
    RuntimeError(kWriteFault, "write journal " + EscapeRemoteText(file_.HostPath(), Backslashes::kKept) + ": " +
                                  std::strerror(error));
  }
}

void RequestJournal::Intent(const ReplyIntent& i) {
  const CountIntent& c = i.counts;
  Append("intent " + std::to_string(i.unit) + " " + std::to_string(i.seq) + " " + std::to_string(i.reply) + " " +
         (c.area_text.empty() ? std::string("-") : c.area_text) + " " + std::to_string(c.position) + " " +
         std::to_string(c.before) + " " + std::to_string(c.user_index) + " " + std::to_string(c.user_before.count) +
         " " + std::to_string(c.user_before.kb_a) + " " + std::to_string(c.user_before.kb_b) + " " +
         std::to_string(c.kilobytes) + "\n");
}

void RequestJournal::Counted(std::int64_t unit, int seq, bool header) {
  Append("counted " + std::to_string(unit) + " " + std::to_string(seq) + (header ? " header\n" : " user\n"));
}

void RequestJournal::Done(std::int64_t unit) { Append("done " + std::to_string(unit) + "\n"); }

int RequestJournal::Backed() { return file_.Append("backed\n"); }

}  // namespace tolvex
