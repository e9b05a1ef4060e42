#pragma once
// What identifying a requester needs of USERS.BBS's accounts, kept for the run: the name,
// the password's CRC and the level of each of the first records, in file order. The names
// lie one after another in one string, so a walk of the copy reads it straight through.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "bbsfiles/user_record.h"

namespace tolvex {

struct UserAccount {
  std::string_view name;  // all the characters its record's length byte claims
  std::uint32_t password_crc = 0;
  std::uint16_t security = 0;
  bool operator==(const UserAccount&) const = default;
};

UserAccount AccountOf(const UserRecord& record);  // its name a view into record

class UserAccounts {
 public:
  void Add(const UserAccount& account);
  std::size_t Count() const { return entries_.size(); }
  UserAccount At(std::size_t index) const;  // its name a view into this copy
  // What the copy takes, for the budget of kept copies.
  std::size_t Bytes() const;

 private:
  struct Entry {
    std::uint32_t name_end;  // into names_; the name starts where the previous one ends
    std::uint32_t password_crc;
    std::uint16_t security;
  };
  std::string names_;
  std::vector<Entry> entries_;
};

}  // namespace tolvex
