#pragma once
// The lines the program writes to standard error besides the failure report: warnings,
// and what happened to a request when a run ended early. Each line goes out in one
// write, so lines of runs that share one stderr never interleave, and each goes to the
// request log too.

#include <string>
#include <string_view>

namespace tolvex {

// "tolvex: " + text + a line end, on standard error, and text in the request log with the
// flag '?'. text must already be escaped where it quotes remote text (EscapeRemoteText);
// a control byte left in it is written as \xNN all the same, so a warning is one line.
void WarnLine(std::string_view text);

// The same with another flag of the request log (kLog* of common/request_log_file.h), for
// lines that are not warnings: what was put back, how a run ended.
void ReportLine(char log_flag, std::string_view text);

// While held, the lines above wait in a fixed buffer instead of going to stderr: the live
// screen shares the terminal with stderr, and a line written into it would spoil it.
// Releasing puts them out in order and ends the hold; it is async-signal-safe, so the
// signal path and the failure report release them after the screen is put back. Lines
// beyond the buffer are counted and said to be in the request log.
void HoldStderrLines();
void ReleaseStderrLines();

// Text that came from a remote system or from the BBS's files, made safe for a terminal,
// a log or cron mail: bytes 0x00-0x1F and 0x7F as \xNN, 0x80-0xFF as their code page 437
// glyph in UTF-8. With backslashes, a backslash is doubled too, so that a name from a
// message cannot pass itself off as an escape; DOS paths keep theirs single.
enum class Backslashes { kDoubled, kKept };
std::string EscapeRemoteText(std::string_view text, Backslashes backslashes = Backslashes::kDoubled);

}  // namespace tolvex
