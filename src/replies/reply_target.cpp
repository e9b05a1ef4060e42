#include "replies/reply_target.h"

namespace tolvex {

ReplyTarget MakeReplyTarget(const Text255& netmail_folder, MsgNumber request_number,
                            std::string_view request_file, const MsgHeader& request,
                            const std::vector<std::string>& request_kludges,
                            MsgIdSerials* linux_mailer_serials) {
  ReplyTarget target;
  target.NetmailFolder = netmail_folder;
  target.RequestNumber = request_number;
  target.NameCase = MsgNameCaseOf(request_file);
  if (linux_mailer_serials != nullptr) {
    // A Linux tosser exports only the spelling it writes itself, whatever case the request
    // came in (one a DOS program stored, say).
    target.NameCase = MsgNameCase::kLower;
    target.LinuxMailer = LinuxMailerReplies{AddressesOfRequest(request, request_kludges),
                                            RequestMsgId(request_kludges), linux_mailer_serials};
  }
  return target;
}

}  // namespace tolvex
