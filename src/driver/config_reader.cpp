#include "driver/config_reader.h"

#include <algorithm>

#include "common/diagnostics.h"
#include "common/text_helpers.h"

namespace tolvex {
namespace {

const char* TypeName(const toml::node& node) {
  switch (node.type()) {
    case toml::node_type::string:
      return "a string";
    case toml::node_type::integer:
      return "an integer";
    case toml::node_type::floating_point:
      return "a floating-point number";
    case toml::node_type::boolean:
      return "a boolean";
    case toml::node_type::table:
      return "a table";
    case toml::node_type::array:
      return "an array";
    case toml::node_type::date:
      return "a date";
    case toml::node_type::time:
      return "a time";
    case toml::node_type::date_time:
      return "a date-time";
    case toml::node_type::none:
      break;
  }
  return "nothing";
}

ConfigPlace RegionPlace(const toml::source_region& region) { return {region.begin.line, region.begin.column}; }

std::string Listed(const std::vector<std::string>& keys) {
  std::string text;
  for (const std::string& key : keys) text += (text.empty() ? "" : ", ") + key;
  return text;
}

std::string OneLine(const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  std::string line;
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte < 0x20 || byte == 0x7F) {
      line += std::string("\\x") + kHex[byte >> 4] + kHex[byte & 0xF];
    } else {
      line += c;
    }
  }
  return line;
}

}  // namespace

ConfigFault::ConfigFault(ConfigPlace place, const std::string& what)
    : std::runtime_error(OneLine(what)), place_(place) {}

ConfigPlace PlaceOf(const toml::node& node) { return RegionPlace(node.source()); }

ConfigTable::ConfigTable(const toml::table& table, std::string name) : table_(&table), name_(std::move(name)) {}

std::string ConfigTable::Named(std::string_view key) const {
  return "\"" + (name_.empty() ? std::string() : name_ + ".") + EscapeRemoteText(key) + "\"";
}

const toml::node* ConfigTable::Declare(std::string_view key) {
  if (std::find(declared_.begin(), declared_.end(), key) == declared_.end()) declared_.emplace_back(key);
  return table_->get(key);
}

void ConfigTable::WrongType(std::string_view key, const toml::node& value, const char* wanted) const {
  throw ConfigFault(tolvex::PlaceOf(value), Named(key) + " must be " + wanted + ", not " + TypeName(value));
}

void ConfigTable::Fault(std::string_view key, const std::string& what) const {
  throw ConfigFault(PlaceOf(key), Named(key) + ": " + what);
}

ConfigPlace ConfigTable::PlaceOf(std::string_view key) const {
  const toml::node* value = table_->get(key);
  return value != nullptr ? tolvex::PlaceOf(*value) : RegionPlace(table_->source());
}

std::optional<std::string> ConfigTable::Text(std::string_view key) {
  const toml::node* value = Declare(key);
  if (value == nullptr) return std::nullopt;
  const toml::value<std::string>* text = value->as_string();
  if (text == nullptr) WrongType(key, *value, "a string");
  const std::string& bytes = text->get();
  // A control character in a path or a name is a typing accident, and would travel into
  // messages and logs.
  if (std::any_of(bytes.begin(), bytes.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20; })) {
    throw ConfigFault(tolvex::PlaceOf(*value), Named(key) + " must not hold control characters");
  }
  return bytes;
}

std::optional<std::int64_t> ConfigTable::Integer(std::string_view key, std::int64_t min, std::int64_t max) {
  const toml::node* value = Declare(key);
  if (value == nullptr) return std::nullopt;
  const toml::value<std::int64_t>* number = value->as_integer();
  if (number == nullptr) WrongType(key, *value, "an integer");
  std::int64_t n = number->get();
  if (n < min || n > max) {
    throw ConfigFault(tolvex::PlaceOf(*value), Named(key) + " must be from " + std::to_string(min) + " to " +
                                                   std::to_string(max) + ", not " + std::to_string(n));
  }
  return n;
}

std::optional<bool> ConfigTable::Boolean(std::string_view key) {
  const toml::node* value = Declare(key);
  if (value == nullptr) return std::nullopt;
  const toml::value<bool>* flag = value->as_boolean();
  if (flag == nullptr) WrongType(key, *value, "true or false");
  return flag->get();
}

std::optional<std::string> ConfigTable::Choice(std::string_view key, const std::vector<std::string_view>& choices) {
  std::optional<std::string> text = Text(key);
  if (!text) return std::nullopt;
  if (std::find(choices.begin(), choices.end(), *text) != choices.end()) return text;
  std::string listed;
  for (std::string_view choice : choices) listed += (listed.empty() ? "\"" : " or \"") + std::string(choice) + "\"";
  throw ConfigFault(PlaceOf(key), Named(key) + " must be " + listed + ", not \"" + EscapeRemoteText(*text) + "\"");
}

std::optional<std::string> ConfigTable::TextOrInteger(std::string_view key) {
  const toml::node* value = Declare(key);
  if (value == nullptr) return std::nullopt;
  if (const toml::value<std::int64_t>* number = value->as_integer()) {
    if (number->get() < 0) throw ConfigFault(tolvex::PlaceOf(*value), Named(key) + " must not be negative");
    return std::to_string(number->get());
  }
  if (value->as_string() == nullptr) WrongType(key, *value, "a string or an integer");
  return Text(key);
}

std::optional<ConfigTable> ConfigTable::Table(std::string_view key) {
  const toml::node* value = Declare(key);
  if (value == nullptr) return std::nullopt;
  const toml::table* table = value->as_table();
  if (table == nullptr) WrongType(key, *value, "a table");
  return ConfigTable(*table, name_.empty() ? std::string(key) : name_ + "." + std::string(key));
}

std::vector<ConfigTable> ConfigTable::Tables(std::string_view key) {
  std::vector<ConfigTable> tables;
  const toml::node* value = Declare(key);
  if (value == nullptr) return tables;
  const toml::array* array = value->as_array();
  if (array == nullptr || !array->is_array_of_tables()) WrongType(key, *value, "an array of tables");
  const std::string base = name_.empty() ? std::string(key) : name_ + "." + std::string(key);
  for (std::size_t i = 0; i < array->size(); ++i) {
    tables.emplace_back(*array->get(i)->as_table(), base + "[" + std::to_string(i + 1) + "]");
  }
  return tables;
}

void ConfigTable::EachKey(const std::function<void(const std::string& key, const toml::node& value)>& visit) {
  all_declared_ = true;
  std::vector<std::pair<std::string, const toml::node*>> keys;
  for (const auto& [key, value] : *table_) keys.emplace_back(std::string(key.str()), &value);
  std::sort(keys.begin(), keys.end(), [](const auto& a, const auto& b) {
    ConfigPlace pa = tolvex::PlaceOf(*a.second), pb = tolvex::PlaceOf(*b.second);
    return std::tie(pa.line, pa.column) < std::tie(pb.line, pb.column);
  });
  for (const auto& [key, value] : keys) visit(key, *value);
}

void ConfigTable::Finish() const {
  if (all_declared_) return;
  const toml::key* first = nullptr;
  for (const auto& [key, value] : *table_) {
    if (std::find(declared_.begin(), declared_.end(), key.str()) != declared_.end()) continue;
    ConfigPlace here = RegionPlace(key.source());
    if (first != nullptr) {
      ConfigPlace best = RegionPlace(first->source());
      if (std::tie(best.line, best.column) <= std::tie(here.line, here.column)) continue;
    }
    first = &key;
  }
  if (first == nullptr) return;
  std::vector<std::string> known = declared_;
  std::sort(known.begin(), known.end());
  throw ConfigFault(RegionPlace(first->source()),
                    "unknown key " + Named(first->str()) + " (" +
                        (name_.empty() ? std::string("the top level") : "[" + name_ + "]") + " knows " +
                        Listed(known) + ")");
}

toml::table ParseConfigText(std::string_view text, const std::string& file_name) {
  // toml++ 3.3 (Debian 12's) reaches an unreachable branch on some characters beyond ASCII
  // where it looks for blanks (its issues 190 and 295), which is undefined behaviour; the
  // file's keys and paths are ASCII, so anything else is refused before it is parsed.
  ConfigPlace place{1, 1};
  for (char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte >= 0x80) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      throw ConfigFault(place, std::string("a byte that is not ASCII (0x") + kHex[byte >> 4] + kHex[byte & 0xF] +
                                   "): the file is read as ASCII only, comments included");
    }
    if (c == '\n') {
      ++place.line;
      place.column = 1;
    } else {
      ++place.column;
    }
  }
  try {
    return toml::parse(text, file_name);
  } catch (const toml::parse_error& error) {
    throw ConfigFault(RegionPlace(error.source()), std::string(error.description()));
  }
}

}  // namespace tolvex
