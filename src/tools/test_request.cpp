/*
 * Builds a netmail request from command-line arguments and stores it through the message writer.
 * RunTestRequestTool parses the arguments into one TestRequest; StoreTestRequest checks it, makes
 * the header and the body and writes them under a free number. The header and body builders check
 * nothing themselves, so TestRequestProblem has to pass first. A request that fails a check leaves
 * the folder untouched, and its reason comes back as a text.
 */
#include "tools/test_request.h"

#include "common/diagnostics.h"
#include "common/program_version.h"
#include "common/text_helpers.h"
#include "msgstore/body_chunks.h"
#include "msgstore/msg_numbering.h"
#include "msgstore/msg_writer.h"
#include "platform/clock.h"
#include "replies/reply_envelope.h"

namespace tolvex::test_request {
namespace {

constexpr char kUsage[] =
    "usage: tolvex-request --from NAME --address ZONE:NET/NODE[.POINT] [--to ADDRESS]\n"
    "                      [--password TEXT | --password-stdin] FOLDER FILE...\n"
    "       tolvex-request --help | --version\n"
    "  Stores a request to Tolvex in the netmail folder FOLDER (a host path, or a DOS path\n"
    "  such as C:\\FD\\MAIL when TOLVEX_DRIVE_C names drive C:'s folder), as the system at\n"
    "  --address would send it for the user NAME: one FILE a line (NAME!PASSWORD for a\n"
    "  protected file), the user's BBS password as subject. --to is the board's own\n"
    "  address (0:0/0 when not given). The next run of tolvex answers it.\n"
    "Exit status: 0, 1 when it could not be stored, 2 for a usage error.\n";

constexpr std::uint16_t kAttrPrivate = 0x0001;

// One address part: one to five decimal digits, no sign or blank. Five digits reach at most 99999,
// which cannot overflow value, so the range check can wait until after the loop: 65535 passes,
// 65536 gives none, and 00080 is 80.
std::optional<std::uint16_t> Word(std::string_view text) {
  if (text.empty() || text.size() > 5) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 65535) return std::nullopt;
  return static_cast<std::uint16_t>(value);
}

std::string AddressText(const FtnAddress& a) {
  return DecimalText(a.zone) + ":" + DecimalText(a.net) + "/" + DecimalText(a.node) + "." + DecimalText(a.point);
}

// A name line that the program would read back as something else, or cut.
std::string NameProblem(std::string_view name) {
  if (name.empty()) return "an empty name (the program would take the line after it as the name)";
  if (name.size() > 255) return "a name longer than 255 characters";
  // The body puts a CR after each name, so a CR inside one would split it into two requested
  // files.
  for (char c : name) {
    if (c == '\r' || c == '\n' || c == '\0') return "a name holding a line end or a NUL";
  }
  if (name[0] == '\x01') return "a name that starts like a kludge line (0x01)";
  if (name.substr(0, 3) == "---") return "a name that starts like a tear line (---)";
  return {};
}

}  // namespace

// Splits at the first colon, the first slash and the first dot after that slash, and leaves it to
// Word to refuse stray signs. 2:280/464.3 gives 2, 280, 464 and 3; 2:280/464 gives point 0;
// 2:280/464. gives none, since the text after its dot is empty.
std::optional<FtnAddress> ParseAddress(std::string_view text) {
  std::size_t colon = text.find(':'), slash = text.find('/');
  if (colon == std::string_view::npos || slash == std::string_view::npos || slash < colon) return std::nullopt;
  std::size_t dot = text.find('.', slash);
  std::optional<std::uint16_t> zone = Word(text.substr(0, colon));
  std::optional<std::uint16_t> net = Word(text.substr(colon + 1, slash - colon - 1));
  std::optional<std::uint16_t> node =
      Word(text.substr(slash + 1, dot == std::string_view::npos ? std::string_view::npos : dot - slash - 1));
  std::optional<std::uint16_t> point =
      dot == std::string_view::npos ? std::optional<std::uint16_t>(0) : Word(text.substr(dot + 1));
  if (!zone || !net || !node || !point) return std::nullopt;
  return FtnAddress{*zone, *net, *node, *point};
}

// The first problem found is the one reported. The limits are inclusive: a name of 35 characters
// and a password of 71 pass, and so does an empty password.
std::string TestRequestProblem(const TestRequest& request) {
  if (request.from.empty()) return "no requester name (--from)";
  if (request.from.size() > 35) return "a requester name longer than 35 characters";
  if (request.password.size() > 71) return "a password longer than 71 characters";
  for (std::string_view text : {std::string_view(request.from), std::string_view(request.password)}) {
    if (text.find('\0') != std::string_view::npos) return "a NUL in the name or the password";
  }
  if (request.names.empty()) return "no file named";
  for (const std::string& name : request.names) {
    std::string problem = NameProblem(name);
    if (!problem.empty()) return problem;
  }
  return {};
}

MsgHeader TestRequestHeader(const TestRequest& request, const DateStampText& stamp) {
  MsgHeader header;
  header.FromUserName.Assign(request.from);
  header.ToUserName.Assign("Tolvex");
  header.Subject.Assign(request.password);
  header.DateTime = stamp;
  header.OrigZone = request.origin.zone;
  header.OrigNet = request.origin.net;
  header.OrigNode = request.origin.node;
  header.OrigPoint = request.origin.point;
  header.DestZone = request.board.zone;
  header.DestNet = request.board.net;
  header.DestNode = request.board.node;
  header.DestPoint = request.board.point;
  header.Attribute = kAttrPrivate | kAttrLocal;
  return header;
}

// The names A.ZIP and B.ZIP!PW give A.ZIP, CR, B.ZIP!PW, CR, then the tear line with its own CR.
std::string TestRequestBody(const TestRequest& request) {
  std::string body;
  for (const std::string& name : request.names) body += name + "\r";
  return body + "--- tolvex-request\r";
}

std::optional<std::string> StoreTestRequest(std::string_view folder, const TestRequest& request,
                                            std::string* problem) {
  *problem = TestRequestProblem(request);
  if (!problem->empty()) return std::nullopt;
  Text255 folder_text = Text255::Cut(folder);
  MsgHeader header = TestRequestHeader(request, FormatDateStamp(platform::CurrentLocalDateTime()));
  std::string text = TestRequestBody(request);
  BodyChunks body;
  // Cuts the text into pieces of kChunkCapacity characters, the last one holding what is left. A
  // name may run across two pieces.
  for (std::size_t at = 0; at < text.size(); at += BodyChunks::kChunkCapacity) {
    AppendBodyText(body, Text255::Cut(std::string_view(text).substr(at, BodyChunks::kChunkCapacity)));
  }
  // Only the number differs between tries: header and body are built once and captured by
  // reference.
  auto write = [&](MsgNumber number) { return WriteMessage(folder_text, number, header, body); };
  // An empty folder starts at 1, as mail programs count; else the numbering of everything
  // the program stores, never over another message.
  if (HighestMsgNumber(folder_text) == kNoMsgNumber) {
    // A file that could not be created ends the attempt here with its reason. A result that is
    // neither that nor stored falls through to the general numbering below.
    WriteOutcome first = write(1);
    if (first.result == WriteResult::kStored) return LastStoredMessageName();
    if (first.result == WriteResult::kNotCreated) {
      *problem = first.failure.Detail();
      return std::nullopt;
    }
  }
  StoreOutcome outcome = StoreUnderFreeNumber(folder_text, write);
  switch (outcome.result) {
    case StoreResult::kStored:
      return LastStoredMessageName();
    case StoreResult::kNotCreated:
      *problem = outcome.failure.Detail();
      break;
    case StoreResult::kNoFreeNumber:
      *problem = "no free message number in " + folder_text.Str();
      break;
  }
  return std::nullopt;
}

int RunTestRequestTool(const std::vector<std::string>& args, std::istream& in, std::ostream& out,
                       std::ostream& err) {
  TestRequest request;
  // origin starts without a value so that a missing --address is noticed; board starts as 0:0/0,
  // so --to may be left out.
  std::optional<FtnAddress> origin, board = FtnAddress{};
  bool password_from_stdin = false;
  std::vector<std::string> rest;
  auto usage = [&](const std::string& problem) {
    err << "tolvex-request: " << problem << "\n" << kUsage;
    return 2;
  };
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    // The first argument that is no option ends the options: from the folder on, each argument is
    // taken as it stands, so a file name may begin with a dash.
    if (!rest.empty() || arg.empty() || arg[0] != '-') {
      rest.push_back(arg);
      continue;
    }
    if (arg == "--help" || arg == "-h") {
      out << kUsage;
      return 0;
    }
    if (arg == "--version") {
      out << "tolvex-request (" << kProgramTitle << ")\n";
      return 0;
    }
    if (arg == "--password-stdin") {
      password_from_stdin = true;
      continue;
    }
    bool takes_value = arg == "--from" || arg == "--address" || arg == "--to" || arg == "--password";
    if (!takes_value) return usage("unknown option " + arg);
    if (i + 1 == args.size()) return usage(arg + " needs a value");
    // The value is taken whatever it looks like: --password -x sets the password -x. A repeated
    // option replaces the earlier value.
    const std::string& value = args[++i];
    if (arg == "--from") request.from = value;
    if (arg == "--password") request.password = value;
    if (arg == "--address" && !(origin = ParseAddress(value))) return usage("not an address: " + value);
    if (arg == "--to" && !(board = ParseAddress(value))) return usage("not an address: " + value);
  }
  if (!origin) return usage("no --address: the replies are held for it");
  if (rest.size() < 2) return usage("a folder and at least one file name are needed");
  // Read only after the checks above, so a usage error found there leaves the input unread. The
  // line replaces a --password value wherever that stood. An empty line is an empty password;
  // input that ends at once is refused.
  if (password_from_stdin && !std::getline(in, request.password)) return usage("no password on stdin");
  request.origin = *origin;
  request.board = *board;
  request.names.assign(rest.begin() + 1, rest.end());
  // StoreTestRequest makes the same check, but a failure there ends with status 1; checked here,
  // bad arguments give 2 and the usage text.
  std::string problem = TestRequestProblem(request);
  if (!problem.empty()) return usage(problem);

  std::optional<std::string> stored = StoreTestRequest(rest[0], request, &problem);
  if (!stored) {
    err << "tolvex-request: not stored: " << problem << "\n";
    return 1;
  }
  // The password is the requester's secret: never shown.
  out << "stored " << *stored << " in " << EscapeRemoteText(rest[0], Backslashes::kKept)
      << ": a request to Tolvex from " << EscapeRemoteText(request.from) << " ("
      << AddressText(request.origin) << ") for " << request.names.size()
      << (request.names.size() == 1 ? " file" : " files") << "; the next run of tolvex answers it\n";
  return 0;
}

}  // namespace tolvex::test_request
