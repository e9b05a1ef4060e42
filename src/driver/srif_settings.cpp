/*
 * Turns the srif table of a TOML file into settings, checking the type of each value and the range
 * of each number on the way. ReadSrifSettings parses the file and hands the values to small
 * helpers that share one convention: an empty optional means success, a text is a finished message
 * for the user. The first problem ends the read, and values stored before it stay stored, so the
 * settings are complete only when nothing is returned. Keys left out keep the value the caller's
 * struct already had.
 */
#include "driver/srif_settings.h"

#include <toml++/toml.h>

#include <sstream>

namespace tolvex {
namespace {

std::string Where(const std::string& path, const toml::source_region& region) {
  std::ostringstream text;
  text << path << ":" << region.begin.line << ":" << region.begin.column << ": ";
  return text.str();
}

// One integer key within [low, high]; absent leaves the value.
template <class T>
std::optional<std::string> TakeInteger(const std::string& path, const toml::node& node, const char* key,
                                       std::int64_t low, std::int64_t high, T* value) {
  // The node must be a TOML integer: 20.0 or "20" gives null here and is refused, not converted.
  const toml::value<std::int64_t>* number = node.as_integer();
  if (number == nullptr) return Where(path, node.source()) + "srif." + key + " must be an integer";
  const std::int64_t got = number->get();
  // Checked in 64 bits, before the cast below narrows the number: 4294967297 cast straight to 32
  // bits would turn up as 1. The bounds a caller passes must therefore fit T.
  if (got < low || got > high) {
    return Where(path, node.source()) + "srif." + key + " must be from " + std::to_string(low) + " to " +
           std::to_string(high);
  }
  *value = static_cast<T>(got);
  return std::nullopt;
}

// The key is the full dotted name here, while TakeInteger puts "srif." in front itself.
std::optional<std::string> TakeText(const std::string& path, const toml::node& node, const std::string& key,
                                    std::string* value) {
  const toml::value<std::string>* text = node.as_string();
  if (text == nullptr) return Where(path, node.source()) + key + " must be a string";
  *value = text->get();
  return std::nullopt;
}

// Each link is built in a local and appended only once it is complete, in file order. Two links
// with the same address are both kept.
std::optional<std::string> ReadLinks(const std::string& path, const toml::node& node, SrifSettings* settings) {
  const toml::array* links = node.as_array();
  if (links == nullptr) return Where(path, node.source()) + "srif.link must be an array of tables ([[srif.link]])";
  for (const toml::node& element : *links) {
    const toml::table* link = element.as_table();
    if (link == nullptr) return Where(path, element.source()) + "each srif.link must be a table";
    SrifLink read;
    for (const auto& [key, value] : *link) {
      std::optional<std::string> problem;
      if (key.str() == "address") {
        problem = TakeText(path, value, "srif.link.address", &read.Address);
      } else if (key.str() == "user") {
        problem = TakeText(path, value, "srif.link.user", &read.User);
      } else {
        problem = Where(path, value.source()) + "unknown key srif.link." + std::string(key.str());
      }
      if (problem) return problem;
    }
    // An empty string counts as missing, so address = "" gets the same message as no address at
    // all.
    if (read.Address.empty() || read.User.empty()) {
      return Where(path, element.source()) + "a srif.link needs both address and user";
    }
    settings->Links.push_back(std::move(read));
  }
  return std::nullopt;
}

}  // namespace

std::optional<std::string> ReadSrifSettings(const std::string& path, SrifSettings* settings) {
  toml::table root;
  try {
    // A syntax error is thrown, and so is a file that cannot be opened; both become the returned
    // message.
    root = toml::parse_file(path);
  } catch (const toml::parse_error& error) {
    return Where(path, error.source()) + std::string(error.description());
  }
  const toml::node* table_node = root.get("srif");
  // A file without the table is no error; the defaults stand.
  if (table_node == nullptr) return std::nullopt;
  const toml::table* table = table_node->as_table();
  if (table == nullptr) return Where(path, table_node->source()) + "srif must be a table";
  constexpr std::int64_t kMaxInt32 = 2147483647;
  for (const auto& [key, value] : *table) {
    const std::string name(key.str());
    std::optional<std::string> problem;
    if (name == "aka") {
      problem = TakeText(path, value, "srif.aka", &settings->Aka);
    } else if (name == "spool") {
      problem = TakeText(path, value, "srif.spool", &settings->Spool);
    } else if (name == "protected_level") {
      problem = TakeInteger(path, value, "protected_level", -kMaxInt32 - 1, kMaxInt32, &settings->ProtectedLevel);
    } else if (name == "unprotected_level") {
      problem = TakeInteger(path, value, "unprotected_level", -kMaxInt32 - 1, kMaxInt32, &settings->UnprotectedLevel);
    } else if (name == "max_matches") {
      problem = TakeInteger(path, value, "max_matches", 1, kMaxInt32, &settings->MaxMatches);
    } else if (name == "max_files") {
      problem = TakeInteger(path, value, "max_files", 1, kMaxInt32, &settings->MaxFiles);
    } else if (name == "max_bytes") {
      // The upper bound is the type's own limit, so in effect only zero and negative numbers are
      // refused.
      problem = TakeInteger(path, value, "max_bytes", 1, INT64_MAX, &settings->MaxBytes);
    } else if (name == "deadline_seconds") {
      problem = TakeInteger(path, value, "deadline_seconds", 1, 3600, &settings->DeadlineSeconds);
    } else if (name == "failure_notice") {
      const toml::value<bool>* flag = value.as_boolean();
      if (flag == nullptr) {
        problem = Where(path, value.source()) + "srif.failure_notice must be true or false";
      } else {
        settings->FailureNotice = flag->get();
      }
    } else if (name == "files_magic") {
      problem = TakeText(path, value, "srif.files_magic", &settings->FilesMagic);
    } else if (name == "link") {
      problem = ReadLinks(path, value, settings);
    } else {
      // An unknown key is an error so that a slip such as max_file = 5 is reported instead of
      // leaving max_files at its default unnoticed.
      problem = Where(path, value.source()) + "unknown key srif." + name;
    }
    if (problem) return problem;
  }
  return std::nullopt;
}

}  // namespace tolvex
