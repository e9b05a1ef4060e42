#pragma once
// The commands of the README's quick starts, as the README shows them and as their tests
// run them, as root (with the machine's folders moved below the test's, and the examples
// taken from the source tree's examples/ rather than the package's copy).

namespace tolvex::quick_start {

// A board whose FD runs in DOS: the sample board in place of a real one, its
// configuration, and the folders a run writes beside the board's, all handed to the user
// who owns the board's files (bbs here; cron.d/tolvex runs as it).
inline constexpr char kDosSetup[] =
    "tolvex-sample /srv/bbs\n"
    "install -m 644 -D /usr/share/doc/tolvex/examples/fd-in-dos.toml /etc/tolvex/tolvex.toml\n"
    "install -d /var/lib/tolvex /var/log/tolvex\n"
    "chown -R bbs:bbs /srv/bbs /var/lib/tolvex /var/log/tolvex\n";

// Is the set-up right? Asked before the first caller does, in the work folder, whose
// request list it checks.
inline constexpr char kDosCheck[] = "cd /var/lib/tolvex && tolvex --config /etc/tolvex/tolvex.toml --check\n";

// One run by hand, and a look at the netmail folder it answered in.
inline constexpr char kDosRun[] =
    "cd /var/lib/tolvex && tolvex --config /etc/tolvex/tolvex.toml 10 N\n"
    "tolvex-msg /srv/bbs/c/fd/mail\n";

// The Linux board and the remote node that sends it a request.
inline constexpr char kBoard[] = "2:280/5";
inline constexpr char kRemote[] = "2:280/12";

// Our board: the sample board in its Linux form in place of a real one, less its own
// request (from a point), since the remote node sends one; the folders a pass writes,
// owned by ftn, the user Debian's binkd runs as and so every pass (CrashMail locks its
// settings with a file beside them, so their folder too).
inline constexpr char kBoardSetup[] =
    "tolvex-sample --mailer binkd /srv/bbs && rm /srv/bbs/c/fd/mail/2.msg\n"
    "chown -R ftn:ftn /srv/bbs\n"
    "install -d -o ftn -g ftn /var/lib/tolvex /var/log/tolvex /var/log/binkd /etc/crashmail\n"
    "install -d -o ftn -g ftn /var/spool/ftn/inb /var/spool/ftn/outb /var/spool/ftn/tolvex\n"
    "install -d -o ftn -g ftn /var/spool/ftn/crashmail\n"
    "cd /var/spool/ftn/crashmail && install -d -o ftn -g ftn temp create packets bad\n";

// The examples in their places: binkd's whole configuration is ours plus the exec line.
inline constexpr char kBoardInstall[] =
    "cd /usr/share/doc/tolvex/examples\n"
    "install -m 755 tolvex-poll /usr/local/bin/\n"
    "install -m 644 crashmail.prefs /etc/crashmail/\n"
    "install -m 644 -D tolvex.toml /etc/tolvex/tolvex.toml\n"
    "cat binkd.cfg binkd.conf.snippet >/etc/binkd/binkd.cfg\n"
    "install -m 644 tolvex.service tolvex.timer /etc/systemd/system/\n"
    "install -m 644 logrotate.d/tolvex /etc/logrotate.d/\n";

// Is the set-up right? Asked as ftn, in the work folder, whose request list it checks.
inline constexpr char kBoardCheck[] =
    "cd /var/lib/tolvex && runuser -u ftn -- tolvex --config /etc/tolvex/tolvex.toml --check\n";

// On the remote node: a netmail request for two files and one the board does not have,
// routed to the board by the remote's own CrashMail, a session request for one file, and a
// poll that delivers both (and brings back the session request's file).
inline constexpr char kRemoteSend[] =
    "printf 'FIDOFAQ.TXT\\nMEMBERS.TXT!sesame\\nNOSUCH.ZIP\\n' >request.txt\n"
    "mkdir -p request\n"
    "crashwrite DIR request FROMNAME 'Kees Bakker' FROMADDR 2:280/12 TONAME Tolvex TOADDR 2:280/5 "
    "SUBJECT tulip TEXT request.txt\n"
    "crashmail SETTINGS /etc/crashmail/crashmail.prefs TOSSDIR request NOSECURITY\n"
    "printf 'WELCOME.TXT\\r\\n' >/var/spool/ftn/outb/01180005.req\n"
    "/usr/sbin/binkd -p -q -P 2:280/5 /etc/binkd/binkd.cfg\n";

// The remote's next poll brings the replies, held for it, and the files; its CrashMail
// tosses the replies into its netmail folder.
inline constexpr char kRemoteCollect[] =
    "/usr/sbin/binkd -p -q -P 2:280/5 /etc/binkd/binkd.cfg\n"
    "crashmail SETTINGS /etc/crashmail/crashmail.prefs TOSS\n";

}  // namespace tolvex::quick_start
