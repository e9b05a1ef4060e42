#pragma once
// The reply that sends a requested file: a netmail whose subject is the file's full path,
// marked file-attached, local and held for pickup, whose body quotes the description.

#include <cstdint>
#include <string_view>

#include "common/bounded_text.h"
#include "hostfiles/area_record.h"
#include "msgstore/msg_header.h"

namespace tolvex {

inline constexpr std::string_view kFileAttachLeadIn = " \xFE Writing FileAttach Message to ";
inline constexpr std::uint16_t kFileAttachAttribute =
    kAttrLocal | kAttrHoldForPickup | kAttrFileAttached;  // 0x0310

// The area's path, one backslash and the name as the requester wrote it; not
// normalised, so a path ending in a backslash gives two. Cut to 71 by the header.
Text255 FileAttachSubject(const AreaRecord& area, const Text255& requested_name);

// Stores the reply in netmail_folder. The description is read from the area's TXT file
// at description_offset; a TXT file that cannot be opened ends the run before anything
// is stored. Gives the reply's number.
MsgNumber WriteFileAttachReply(const Text255& requested_name, const AreaRecord& area,
                          const MsgHeader& request, const Text255& netmail_folder,
                          const Text255& file_base_folder, const Text255& area_text,
                          std::int32_t description_offset);

}  // namespace tolvex
