/*
 * Packs accounts into one string of names and a list of entries, and rebuilds each account from
 * them on request.
 */
#include "bbsfiles/user_accounts.h"

namespace tolvex {

UserAccount AccountOf(const UserRecord& record) {
  return UserAccount{record.UserName(), record.PasswordCrc(), record.Security()};
}

void UserAccounts::Add(const UserAccount& account) {
  names_.append(account.name);
  // The end is taken after the append: names of 3 and 4 characters end at 3 and 7, so the second
  // starts at 3.
  entries_.push_back({static_cast<std::uint32_t>(names_.size()), account.password_crc, account.security});
}

UserAccount UserAccounts::At(std::size_t index) const {
  const std::size_t start = index == 0 ? 0 : entries_[index - 1].name_end;
  const Entry& entry = entries_[index];
  return UserAccount{std::string_view(names_).substr(start, entry.name_end - start), entry.password_crc,
                     entry.security};
}

std::size_t UserAccounts::Bytes() const {
  return sizeof(*this) + names_.capacity() + entries_.capacity() * sizeof(Entry);
}

}  // namespace tolvex
