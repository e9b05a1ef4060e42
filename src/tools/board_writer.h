#pragma once
// A whole BBS with its mailer, described by the values that matter and turned into the
// bytes of every file: SETUP.FD, CONFIG.RA, FILES.RA, USERS.BBS, the file database and
// the netmail folder. Every byte that no field names is noise, so a program that touches
// more than it should is caught. The sample board and the end-to-end tests share it.
// It lays the records out from a table of its own, never from the program's readers, so
// a wrong size or offset in either shows against the other.

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "msgstore/msg_header.h"

namespace tolvex::board {

struct BoardFile {
  std::string name;
  std::int32_t size = 2048;
  std::uint16_t times_downloaded = 0;
  std::uint8_t flags = 0;
  std::string password;
  std::string description;
  bool description_ends = true;  // false: no NUL follows it (the last in the file)
};

struct BoardArea {
  std::string name;
  std::string path;  // DOS folder of the area's files, as the BBS keeps it
  std::uint16_t security = 0;
  std::vector<BoardFile> files;
  bool has_index = true;
  bool has_headers = true;
};

struct BoardUser {
  std::string name;
  std::string password;  // its check value is stored, of the capitals
  std::uint16_t security = 0;
  std::uint32_t download_count = 0;
  std::uint32_t download_kb_a = 0;
  std::uint32_t download_kb_b = 0;
};

struct BoardMessage {
  std::string file_name;  // "12.MSG", "2.msg"
  MsgHeader header;
  std::string body;       // stored as given: CR line ends and the ending NUL are the writer's
};

struct Board {
  std::uint32_t seed = 1;
  std::string netmail_path = "C:\\FD\\MAIL\\";   // NetmailPath of SETUP.FD
  std::string semaphore_path = "C:\\FD\\";      // SemaphorePath of SETUP.FD
  std::string user_file_folder = "C:\\RA";      // of CONFIG.RA
  std::string file_base_folder = "C:\\RA\\FDB";  // of CONFIG.RA
  std::vector<BoardArea> areas;
  std::vector<BoardUser> users;
  std::vector<BoardMessage> messages;
};

// Host paths below the folder that drive C: maps to, with the names in the letter cases
// a tree copied from DOS ends up with. The DOS folders are C:\FD, C:\FD\MAIL, C:\RA and
// C:\RA\FDB.
struct BoardLayout {
  static constexpr const char* kSetup = "fd/Setup.fd";
  static constexpr const char* kNetmail = "fd/mail";
  static constexpr const char* kConfig = "ra/CONFIG.RA";
  static constexpr const char* kAreas = "ra/files.ra";
  static constexpr const char* kUsers = "ra/users.bbs";
  static std::string Index(int area);        // "ra/fdb/idx/fdb<n>.idx"
  static std::string Header(int area);       // "ra/fdb/HDR/FDB<n>.HDR"
  static std::string Description(int area);  // "ra/fdb/txt/Fdb<n>.txt"
  static std::string Message(const std::string& file_name);  // "fd/mail/<name>"
};

using FileBytes = std::vector<std::uint8_t>;

// Deterministic noise for the bytes no field names: the same for a seed on every machine.
FileBytes Noise(std::size_t size, std::uint32_t seed);

// Every file of the board, by host path relative to the drive's folder.
std::map<std::string, FileBytes> BoardFiles(const Board& board);

// The bytes of the records, for tests that build the expected state after a run.
FileBytes UserFileBytes(const Board& board);
FileBytes HeaderFileBytes(const Board& board, int area);  // area counts from 1
FileBytes MessageFileBytes(const MsgHeader& header, std::string_view body);
// A SETUP.FD record of noise whose two path fields hold the texts given.
FileBytes SetupFdBytes(const std::string& netmail_path, const std::string& semaphore_path, std::uint32_t seed);

// Writes the board below host_root (the folder drive C: maps to), creating folders.
// Returns false with a reason when a file cannot be written.
bool WriteBoard(const Board& board, const std::string& host_root, std::string* problem);

// Writes files by host path relative to host_root, creating folders; a path ending in "/"
// is a folder only. Returns false with a reason when a file cannot be written.
bool WriteFiles(const std::map<std::string, FileBytes>& files, const std::string& host_root,
                std::string* problem);

}  // namespace tolvex::board
