/*
 * Turns the text of a mailer's request file into a SrifParse in one pass. ParseSrif cuts off a
 * line at a time, splits it into keyword and value and stores the value in the matching field;
 * TakePath guards the two path fields. A refused path ends the pass at once, while missing lines
 * are judged after the last one, so ok becomes true in one place.
 */
#include "request/srif_file.h"

#include "common/text_helpers.h"

namespace tolvex {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && IsBlank(text.front())) text.remove_prefix(1);
  while (!text.empty() && IsBlank(text.back())) text.remove_suffix(1);
  return text;
}

// A path of the request list or the response list: the first one given stands.
bool TakePath(std::string_view keyword, std::string_view value, std::string* into, std::string* problem) {
  // An empty value leaves the field empty, so a later line can still fill it. Once it is filled,
  // later values are skipped without the NUL check.
  if (!into->empty()) return true;
  if (value.find('\0') != std::string_view::npos) {
    *problem = std::string(keyword) + " holds a NUL byte";
    return false;
  }
  into->assign(value);
  return true;
}

}  // namespace

SrifParse ParseSrif(std::string_view text) {
  SrifParse parse;
  SrifFile& file = parse.file;
  while (!text.empty()) {
    std::size_t end = text.find('\n');
    std::string_view raw = text.substr(0, end);
    // A last line without LF has end == npos: the whole remainder goes, as end + 1 would wrap to 0
    // and the loop would never finish.
    text.remove_prefix(end == std::string_view::npos ? text.size() : end + 1);
    std::string line;
    for (char c : raw) {
      if (c != '\r') line += c;
    }
    std::string_view rest = Trimmed(line);
    // " AKA  2:280/5 " gives the keyword AKA and the value 2:280/5; a blank line gives an empty
    // keyword, which matches no branch.
    std::size_t split = 0;
    while (split < rest.size() && !IsBlank(rest[split])) ++split;
    const std::string keyword = UpperCaseText(rest.substr(0, split));
    const std::string_view value = Trimmed(rest.substr(split));
    if (keyword == "SYSOP") {
      file.Sysop.assign(value);
    } else if (keyword == "AKA") {
      if (!value.empty()) file.Akas.emplace_back(value);
    } else if (keyword == "REQUESTLIST") {
      if (!TakePath("RequestList", value, &file.RequestList, &parse.problem)) return parse;
    } else if (keyword == "RESPONSELIST") {
      if (!TakePath("ResponseList", value, &file.ResponseList, &parse.problem)) return parse;
    } else if (keyword == "REMOTESTATUS") {
      file.Protected = UpperCaseText(value) == "PROTECTED";
    } else if (keyword == "SYSTEMSTATUS") {
      file.Listed = UpperCaseText(value) == "LISTED";
    } else if (keyword == "CALLERID") {
      file.CallerId.assign(value);
    }
  }
  if (file.Akas.empty()) {
    parse.problem = "no AKA line";
  } else if (file.RequestList.empty()) {
    parse.problem = "no RequestList line";
  } else if (file.ResponseList.empty()) {
    parse.problem = "no ResponseList line";
  } else {
    parse.ok = true;
  }
  return parse;
}

}  // namespace tolvex
