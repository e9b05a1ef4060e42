#pragma once
// Where the mailer keeps its netmail and signals a renumbering: read from its SETUP.FD in
// the folder named by FD, or taken from the command line when that file cannot be opened.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "common/bounded_text.h"

namespace tolvex {

inline constexpr std::size_t kFdSetupSize = 14699;
inline constexpr std::size_t kNetmailPathOffset = 9477;
inline constexpr std::size_t kSemaphorePathOffset = 9619;
inline constexpr std::size_t kSetupPathWidth = 71;

struct MailerPaths {
  Text255 FdFolder;
  Text255 NetmailFolder;
  Text255 SemaphoreFolder;
};
const MailerPaths& Paths();
void SetPathsForTest(const MailerPaths& paths);

// The text of a path field of the setup record: its bytes up to the first NUL, or all
// of them when it has none.
Text255 SetupPathField(std::span<const std::uint8_t> record, std::size_t offset);

// Settles the run's folders from FD (the environment) and argument 3, and shows which
// source was used on row 3.
void ResolveMailerPaths(bool commercial_mailer, const Text255& netmail_argument);

}  // namespace tolvex
