#include "request/session_request_list.h"

#include "common/text_helpers.h"
#include "request/file_search.h"

namespace tolvex {
namespace {

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  std::size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && IsBlank(line[i])) ++i;
    std::size_t start = i;
    while (i < line.size() && !IsBlank(line[i])) ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

// Decimal digits only, at most 18 of them, so that no value overflows.
bool ParseUnixTime(std::string_view digits, std::int64_t* value) {
  if (digits.empty() || digits.size() > 18) return false;
  std::int64_t result = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return false;
    result = result * 10 + (c - '0');
  }
  *value = result;
  return true;
}

SessionRequestLine ParseLine(std::string_view line) {
  std::vector<std::string_view> words = Words(line);
  SessionRequestLine request;
  std::string_view name = words.front();
  // "name!password" as a netmail request has it: the "!" within the first characters.
  std::size_t bang = name.substr(0, kPasswordWindow).find('!');
  if (bang != std::string_view::npos && bang > 0) {
    request.Password.assign(name.substr(bang + 1));
    name = name.substr(0, bang);
  }
  request.Name.assign(name);
  for (std::size_t i = 1; i < words.size(); ++i) {
    std::string_view word = words[i];
    if (word[0] == '!') {
      request.Password.assign(word.substr(1));
    } else if (word[0] == '+' || word[0] == '-') {
      std::int64_t since = 0;
      if (ParseUnixTime(word.substr(1), &since)) {
        request.Time = word[0] == '+' ? TimeCondition::kNewerThan : TimeCondition::kUpTo;
        request.Since = since;
      }
    }
  }
  return request;
}

}  // namespace

std::vector<SessionRequestLine> ParseSessionRequestList(std::string_view text) {
  std::size_t eof = text.find('\x1A');
  if (eof != std::string_view::npos) text = text.substr(0, eof);
  std::vector<SessionRequestLine> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find_first_of("\r\n", start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    if (!Words(line).empty()) lines.push_back(ParseLine(line));
    start = end + 1;
  }
  return lines;
}

bool IsPlainFileName(std::string_view name) {
  if (name.empty() || name.find("..") != std::string_view::npos) return false;
  for (char c : name) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '/' || c == '\\' || c == ':' || byte < 0x20 || byte == 0x7F) return false;
  }
  return true;
}

bool HasWildcard(std::string_view name) { return name.find_first_of("*?") != std::string_view::npos; }

bool MatchesPattern(std::string_view pattern, std::string_view name) {
  // The usual greedy walk with one back-up point: the last * seen.
  std::size_t p = 0, n = 0, star = std::string_view::npos, star_n = 0;
  while (n < name.size()) {
    if (p < pattern.size() && pattern[p] == '*') {
      star = p++;
      star_n = n;
    } else if (p < pattern.size() && (pattern[p] == '?' || pattern[p] == name[n])) {
      ++p;
      ++n;
    } else if (star != std::string_view::npos) {
      p = star + 1;
      n = ++star_n;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == '*') ++p;
  return p == pattern.size();
}

}  // namespace tolvex
