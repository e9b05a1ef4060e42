#pragma once
// A board on the real disk for the reply tests: drive C: mapped to a temporary folder,
// the netmail folder C:\FD\MAIL and the file database C:\RA\FDB with its TXT folder.
// Expected message files are laid out here byte by byte, independently of the writer.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <string_view>

#include "common/runtime_error.h"
#include "console/status_console.h"
#include "msgstore/msg_header.h"
#include "platform/clock.h"
#include "platform/fault_hooks.h"
#include "replies/date_stamp.h"
#include "replies/reply_target.h"
#include "support/temp_dir.h"

namespace tolvex {

// The layout of a stored message, spelled out here rather than taken from the writer.
inline std::string TextFieldBytes(std::string_view text, std::size_t width) {
  std::string field(text.substr(0, width - 1));
  field.resize(width, '\0');
  return field;
}

inline std::string WordBytes(std::uint16_t word) {
  return {static_cast<char>(word & 0xFF), static_cast<char>(word >> 8)};
}

struct ExpectedWords {
  std::uint16_t TimesRead = 0, DestNode = 0, OrigNode = 0, Cost = 0, OrigNet = 0, DestNet = 0,
                DestZone = 0, OrigZone = 0, DestPoint = 0, OrigPoint = 0, ReplyTo = 0,
                Attribute = 0, NextReply = 0;
};

inline std::string ExpectedMessageFile(std::string_view from, std::string_view to,
                                       std::string_view subject, std::string_view stamp,
                                       const ExpectedWords& w, std::string_view body) {
  std::string file = TextFieldBytes(from, 36) + TextFieldBytes(to, 36) +
                     TextFieldBytes(subject, 72) + TextFieldBytes(stamp, 20);
  for (std::uint16_t word : {w.TimesRead, w.DestNode, w.OrigNode, w.Cost, w.OrigNet, w.DestNet,
                             w.DestZone, w.OrigZone, w.DestPoint, w.OrigPoint, w.ReplyTo,
                             w.Attribute, w.NextReply}) {
    file += WordBytes(word);
  }
  file += body;
  file += '\0';
  return file;
}

// The stamp of a stored message: its DateTime field up to the NUL.
inline std::string StoredStamp(const std::string& file) {
  if (file.size() < 164) return {};
  std::string field = file.substr(144, 20);
  return field.substr(0, field.find('\0'));
}

inline std::string StoredBody(const std::string& file) {
  return file.size() <= 190 ? std::string() : file.substr(190);
}

// The stamps of the local time just before and just after a reply is written: the
// reply's own stamp must be one of them.
class StampWindow {
 public:
  void Open() { before_ = Now(); }
  void Close() { after_ = Now(); }
  bool Holds(const std::string& stamp) const { return stamp == before_ || stamp == after_; }
  const std::string& before() const { return before_; }

 private:
  static std::string Now() { return FormatDateStamp(platform::CurrentLocalDateTime()).Str(); }
  std::string before_, after_;
};

// The request most tests answer: from a point of 2:280/5 to the node 2:281/10.
inline MsgHeader PointRequest() {
  MsgHeader request;
  request.FromUserName = "Joe Bloggs";
  request.ToUserName = "Tolvex";
  request.Subject = "SECRET";
  request.DateTime = "01 Jan 26  00:00:00";
  request.TimesRead = 4;
  request.OrigZone = 2;
  request.OrigNet = 280;
  request.OrigNode = 5;
  request.OrigPoint = 7;
  request.DestZone = 3;
  request.DestNet = 281;
  request.DestNode = 10;
  request.DestPoint = 9;
  request.Cost = 11;
  request.ReplyTo = 12;
  request.Attribute = 0x0101;
  request.NextReply = 13;
  return request;
}

// The address words of the reply to PointRequest(), with the attribute given.
inline ExpectedWords PointReplyWords(std::uint16_t attribute) {
  ExpectedWords w;
  w.DestZone = 2;
  w.DestNet = 280;
  w.DestNode = 5;
  w.DestPoint = 7;
  w.OrigZone = 3;
  w.OrigNet = 281;
  w.OrigNode = 10;
  w.OrigPoint = 0;
  w.Attribute = attribute;
  return w;
}

// Where replies go when no request is behind them.
inline ReplyTarget TargetIn(const Text255& folder) {
  ReplyTarget target;
  target.NetmailFolder = folder;
  return target;
}

class BoardTest : public ::testing::Test {
 protected:
  void SetUp() override { ResetConsoleForTest(); }
  void TearDown() override {
    platform::ClearFaultRules();
    ResetConsoleForTest();
  }

  std::string WriteMail(std::string_view name, std::string_view bytes) const {
    return world_.Write("c/fd/mail/" + std::string(name), bytes);
  }
  std::string Mail(std::string_view name) const {
    return testing::ReadFileBytes(mail_ + "/" + std::string(name));
  }
  std::vector<std::string> MailNames() const { return testing::ListFolder(mail_); }

  testing::TempDir world_;
  testing::ScopedEnv drive_c_{"TOLVEX_DRIVE_C", world_.Path("c").c_str()};
  std::string mail_ = world_.MakeFolder("c/fd/mail");
  std::string txt_ = world_.MakeFolder("c/ra/fdb/txt");
  const Text255 netmail_folder_ = "C:\\FD\\MAIL";
  // No request number, capital names, no kludge lines: replies as the DOS mailer takes them.
  const ReplyTarget target_ = TargetIn(netmail_folder_);
  const Text255 file_base_folder_ = "C:\\RA\\FDB";
};

// For death tests, run inside the dying child: the report's stdout line goes to stderr
// with the detail, and the status row as the run ends is written before them as
// "status row <...>", so one pattern can check all three in order.
inline void ReportStatusRowOnFailure() {
  SetRuntimeErrorHook([] {
    std::string row = "status row <" + ScreenRowText(kStatusLine) + ">\n";
    if (::write(STDERR_FILENO, row.data(), row.size()) < 0) return;
  });
  ::dup2(STDERR_FILENO, STDOUT_FILENO);
}

// "Runtime error NNN at XXXX:XXXX." as a pattern.
inline std::string RuntimeErrorPattern(int code) {
  char number[8];
  std::snprintf(number, sizeof number, "%03d", code);
  return std::string("Runtime error ") + number + " at [0-9A-F]{4}:[0-9A-F]{4}\\.";
}

}  // namespace tolvex
