#pragma once
// Reading one table of the configuration file. A table's keys are declared where they are
// read: each accessor names a key and the type it must have, and Finish() reports the first
// key that nothing asked for as unknown, so a new table (or a new key) needs no list kept
// anywhere else. The first fault ends the reading with the place where it stands.

#include <cstdint>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include <toml++/toml.h>

namespace tolvex {

// Where a value or a key stands in the file: 1-based; 0 when there is no place (the file
// could not be read at all).
struct ConfigPlace {
  std::uint32_t line = 0;
  std::uint32_t column = 0;
};

// A fault of the configuration file: what is wrong and where. Thrown by the readers below
// and turned into the one stderr line by the loader.
class ConfigFault : public std::runtime_error {
 public:
  // Control bytes of what (a key or a text of the file quoted back) are written as \xNN,
  // so that the fault stays one line.
  ConfigFault(ConfigPlace place, const std::string& what);
  ConfigPlace place() const { return place_; }

 private:
  ConfigPlace place_;
};

class ConfigTable {
 public:
  // name: how a fault names the table ("" for the top level, "srif", "srif.link[2]").
  ConfigTable(const toml::table& table, std::string name);

  // The key's value when it is there and of the type; a value of another type, or out of
  // range, is a fault. Every call declares the key.
  std::optional<std::string> Text(std::string_view key);
  std::optional<std::int64_t> Integer(std::string_view key, std::int64_t min, std::int64_t max);
  std::optional<bool> Boolean(std::string_view key);
  // A text that must be one of the choices.
  std::optional<std::string> Choice(std::string_view key, const std::vector<std::string_view>& choices);
  // A text, or an integer given as its decimal text (TASK = 2 as well as "2").
  std::optional<std::string> TextOrInteger(std::string_view key);
  // A table below this one ([drives], [srif]); none when absent.
  std::optional<ConfigTable> Table(std::string_view key);
  // An array of tables ([[srif.link]]); empty when absent.
  std::vector<ConfigTable> Tables(std::string_view key);
  // Every key of this table, in file order, for a table whose keys are not fixed names
  // ([drives]): the visitor checks each key and value and throws a fault through Fault().
  void EachKey(const std::function<void(const std::string& key, const toml::node& value)>& visit);

  // Where a key of this table stands (its value's place), for a fault found after reading.
  ConfigPlace PlaceOf(std::string_view key) const;
  [[noreturn]] void Fault(std::string_view key, const std::string& what) const;

  // The first key, in file order, that no accessor declared: "unknown key".
  void Finish() const;

  const std::string& name() const { return name_; }

 private:
  const toml::node* Declare(std::string_view key);
  [[noreturn]] void WrongType(std::string_view key, const toml::node& value, const char* wanted) const;
  std::string Named(std::string_view key) const;

  const toml::table* table_;
  std::string name_;
  std::vector<std::string> declared_;
  bool all_declared_ = false;
};

ConfigPlace PlaceOf(const toml::node& node);

// The file's text parsed; a syntax fault is thrown as a ConfigFault.
toml::table ParseConfigText(std::string_view text, const std::string& file_name);

}  // namespace tolvex
