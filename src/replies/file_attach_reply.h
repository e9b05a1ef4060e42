#pragma once
// The reply that sends a requested file: a netmail whose subject is the file's full path,
// marked file-attached, local and held for pickup, whose body quotes the description.

#include <cstdint>
#include <string_view>

#include "common/bounded_text.h"
#include "bbsfiles/area_record.h"
#include "msgstore/msg_header.h"
#include "replies/reply_target.h"

namespace tolvex {

inline constexpr std::string_view kFileAttachLeadIn = " \xFE Writing FileAttach Message to ";
inline constexpr std::uint16_t kFileAttachAttribute =
    kAttrLocal | kAttrHoldForPickup | kAttrFileAttached;  // 0x0310

// The area's path, one backslash and the name as the requester wrote it; not
// normalised, so a path ending in a backslash gives two. Cut to 71 by the header.
Text255 FileAttachSubject(const AreaRecord& area, const Text255& requested_name);

// For a Linux mailer, which opens the subject as a host path: the file's host path as it
// is on disk (found regardless of case). The DOS path stays, with a warning naming the
// file and why, when there is no such file or its host path does not fit 71 characters.
Text255 LinuxMailerSubject(const Text255& dos_path, std::string_view requester_name);

// Stores the reply as the target says. The description is read from the area's TXT file
// at description_offset; a TXT file that cannot be opened ends the run before anything
// is stored. Gives the reply's number.
MsgNumber WriteFileAttachReply(const Text255& requested_name, const AreaRecord& area,
                               const MsgHeader& request, const ReplyTarget& target,
                               const Text255& file_base_folder, const Text255& area_text,
                               std::int32_t description_offset);

}  // namespace tolvex
