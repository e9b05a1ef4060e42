# docs/reliability.md from the reports of the sweeps (tab-separated lines: "text" id,
# says, how; "promise" test, id, checked, held; "figure" test, name, amount) and the logs
# of fuzzing and the concurrent peers. Used by scripts/reliability, which sets the -v values.
function title(test) {
  if (test == "AFailureAtEveryFileOperationKeepsThePromises") return "A failure at every file operation"
  if (test == "APutBackThatFailsLeavesTheRequestHeldWithItsLinesListed") return "A put-back that fails in its turn"
  if (test == "ASignalAtEveryFileOperationKeepsThePromises") return "A signal at every file operation"
  if (test == "SignalsAtRandomMomentsOfARunWithManyRequests") return "Signals at random moments of a run with many requests"
  if (test == "ARunKilledAtEveryFileOperationIsCompletedByTheNext") return "SIGKILL at every file operation"
  if (test == "APowerCutAtEveryFileOperationIsCompletedByTheNextRun") return "A power cut at every file operation"
  if (test == "ADiskFullFromEveryMomentOnIsCompletedOnceSpaceIsFreed") return "A disk full from every moment on"
  return test
}
function words(name) { gsub(/-/, " ", name); return name }
BEGIN {
  # The figures in this order, any others after them.
  split("worlds runs operations-of-a-clean-run faults-injected signals-raised signals-sent signals-after-the-end " \
        "runs-killed power-cuts fill-levels runs-ended-by-the-full-disk " \
        "requests-put-back requests-put-back-into-their-room requests-held-with-their-lines-listed " \
        "held-requests-answered-from-their-journal held-requests-with-no-journal-(the-window) " \
        "replies-with-counts-named-not-raised names-answered-as-not-found-(area-passed-over)", known, " ")
}
$1 == "text" && !($2 in says) { order[++promises] = $2; says[$2] = $3; how[$2] = $4 }
$1 == "seed" { seeds[$2] = $3 }
$1 == "promise" { checked[$3] += $4; held[$3] += $5 }
$1 == "figure" {
  if (!($2 in seen_test)) { tests[++test_count] = $2; seen_test[$2] = 1 }
  key = $2 SUBSEP $3
  if (!(key in figure)) names[$2, ++figure_count[$2]] = $3
  figure[key] += $4
  if ($3 == "faults-injected" || $3 == "fill-levels") total_faults += $4
  if ($3 == "runs-killed" || $3 == "power-cuts") total_kills += $4
  if ($3 == "signals-raised" || $3 == "signals-sent") total_signals += $4
  if ($3 == "worlds") total_worlds += $4
  if ($3 == "runs") total_runs += $4
}
END {
  print "# Reliability: what an early end of a run leaves"
  print ""
  print "<!-- Written by scripts/reliability from the run it describes; not edited by hand. -->"
  print ""
  print "A run of Tolvex can end early: a file operation fails (a full disk, a file another program"
  print "removed, an input/output error), SIGINT, SIGTERM or SIGHUP comes, or the run is ended from"
  print "outside with no say of its own: SIGKILL, or a power loss. This page lists what such an end"
  print "promises, how each promise is tested, and what the last full run of `scripts/reliability`"
  print "found."
  print ""
  printf "Run of %s, commit %s, %d shards: %d boards laid out and %d runs of the program in %d seconds; %d faults injected (full disks included), %d signals raised or sent, %d runs killed or cut%s.\n", date, commit, cores, total_worlds, total_runs, seconds, total_faults, total_signals, total_kills, (failures > 0 ? "; **" failures " suite(s) failed**" : "; every suite passed")
  print ""
  print "## The promises"
  print ""
  print "The ids are those of the checks in the test code (`PROMISE_CHECK`); a test compares this"
  print "table with them. \"Checked\" counts the checks made in this run (a promise is checked once"
  print "per run of a case, or once per message or request it concerns), \"held\" those that passed."
  print ""
  print "| Promise | What it says | How it is tested | Checked | Held |"
  print "|---|---|---|---:|---:|"
  for (i = 1; i <= promises; ++i) {
    id = order[i]
    printf "| `%s` | %s | %s | %d | %d |\n", id, says[id], how[id], checked[id], held[id]
  }
  print ""
  print "## How the sweeps work, and what each check proves"
  print ""
  print "The sweep board has two requests: Sam Caller, matched by name and password, asks for a"
  print "file, a file with a password, an empty line whose unit sends a file under the password"
  print "still in force, and a missing file; a stranger at the default level asks for a file above"
  print "its level and a public file. Each request's units and their answers (reply bytes, counts,"
  print "and what a put-back from each unit must hold) are written out in the test, not taken from"
  print "the program; one clean run is checked against them once."
  print ""
  print "- **Recording.** The build with fault hooks (`tolvex-faulty`) appends `op name` for every"
  print "  file operation to `TOLVEX_FAULTS_RECORD`; one clean run of the board lists them all. Each"
  print "  operation is told a kind from its name and from the operations before it (a message"
  print "  created is being stored until its link; the message opened right after the request list"
  print "  is created is the request being extracted)."
  print "- **One fault a run.** Then one run per operation and error fails just that operation"
  print "  (`op:name:nth:error`, one-shot): open ENOENT, EACCES, EIO; create, link, rename those and"
  print "  ENOSPC; read EIO and a short read (half the bytes asked for); write EIO, ENOSPC and a short"
  print "  write (half the bytes stored); close EIO and ENOSPC; delete EACCES and EIO (an unlink that"
  print "  finds no file removed nothing, so ENOENT is no failure of a delete)."
  print "- **The table** (`status`) gives each kind, operation and error its end: SETUP.FD not"
  print "  opened, a message the scan cannot open or that is shorter than a header, an index not"
  print "  opened, the request list not opened, and an old or answered request list not deleted are"
  print "  tolerated (status 0, no runtime-error line); everything else ends by the failure"
  print "  convention with the code of its kind (2 or 5 for an open, create, close, link, rename or"
  print "  delete; 100 for a read; 101 for a write, and for the close of a reply written and synced),"
  print "  and stderr names the file. This proves that each failure is reported as documented."
  print "- **What the run left** is read against the board's answers: every message is an original,"
  print "  a whole reply or a put-back (`intact-messages` proves nothing was overwritten or half"
  print "  written); the replies of each request are its first k answers, and the request is gone,"
  print "  put back with exactly the units from k (bytes written out per request and k, stderr"
  print "  naming it), or held with exactly those lines on stderr (`request-kept` proves no request"
  print "  and no line of one is lost or duplicated); the BBS files equal the board with exactly the"
  print "  counts of the replies present raised, less those stderr names (`counts-with-replies`"
  print "  proves a reply and its counts go together, or stderr tells the sysop which to mend);"
  print "  masked to their counters they equal the board as laid (`bbs-records`); nothing named"
  print "  `.tolvex-*.tmp` and no request list is left (`no-temporary`, `no-request-list`)."
  print "- **The next run** (`next-run-completes`) runs the board again without faults and nothing"
  print "  mended (a request left held is answered by that run from its journal): the"
  print "  whole tree must then be the tree of one clean run, byte for byte, except exactly the counts"
  print "  stderr named; where a message was passed over, the same replies under other numbers; where"
  print "  an index was passed over, that name answered as not found. This proves the put-back holds"
  print "  exactly what is left, and that nothing of the first run is answered twice or never."
  print "- **Put-backs that fail.** After each reply that cannot be stored (ENOSPC at its create), every"
  print "  operation of putting back the rest fails in its turn with every error: the request must be"
  print "  held with its journal and stderr must list exactly its unanswered lines; the next run"
  print "  answers exactly those from the journal."
  print "- **The held request's journal.** While a request is answered, `N.MSG.journal` beside"
  print "  `N.MSG.held` records, each line synced before the step it speaks of, every reply's intent"
  print "  (its number, the header and user records it raises and their values before) and every unit"
  print "  answered; `N.MSG.room`, a file of the request's size allocated and synced when it is held,"
  print "  takes the put-back, which is then renamed into place. A run that finds a held request"
  print "  answers it first, from where its journal stops: an answered unit is not answered again; in"
  print "  the unit in flight a reply that is there keeps its number and gets the counts it lacks (a"
  print "  counter that already holds the value after is left), one that is not is written."
  print "- **SIGKILL** (`killed-run-completes`): the hook's `signal=SIGKILL` at every operation of the"
  print "  board's run in turn, then one clean run: the whole tree must be one clean run's, and"
  print "  nothing of ours left (`nothing-left-behind`): no temporary (a run removes those of runs"
  print "  that are gone first, under the folder's lock), no held request, journal, room or request"
  print "  list. The journal is begun and synced before the request is held, so the window in which a"
  print "  line could be answered twice (a held request with no journal) is empty; the sweeps count"
  print "  the held requests found without a journal all the same."
  print "- **Power cuts** (`power-cut-completes`): the test build's crash simulator, in the manner of"
  print "  SQLite's: at the chosen operation the run stops, and the tree of drive C and the working"
  print "  folder is put back to what fsync made durable (each file's bytes as of its last fsync, each"
  print "  folder's names as of its last fsync, both as they were when the run began where never"
  print "  synced); then SIGKILL, then one clean run. The replies are synced before their link and the"
  print "  folder after it, the counts are synced under their lock, the journal line by line, and the"
  print "  hold and its release each end with the folder synced."
  print "- **A full disk** (`full-disk-completes`): a hooked full disk, not a small file system (a"
  print "  test cannot count on mounting one): from the k-th operation on, for every k from the first"
  print "  (no free block and no free inode at all) to the last of a clean run, every create and link"
  print "  and every write that needs a block its file has not got fails with ENOSPC; a write into"
  print "  blocks already allocated (a count raised in place, the room, the journal's allocated tail)"
  print "  goes through, as on a real file system. The run must end by the failure convention with"
  print "  the request untouched or put back into its room; once space is freed one clean run must"
  print "  leave one clean run's tree."
  print "- **Signals** (`signal-status`): SIGINT, SIGTERM and SIGHUP raised through the hook at every"
  print "  operation (the signal is then pending at that moment and taken at the next point the"
  print "  program allows), and, on a board of twelve requests, at seeded random moments: the Nth"
  print "  operation for a random N, or sent by the test after a random delay no longer than one clean"
  print "  run. A signal sent after the run ended cannot end it: such runs are counted and checked as"
  printf "  clean runs. Random runs this time: %s.\n", runs
  print "- **CI** runs a seeded sample of each sweep in the normal suite (`ctest`): every case of the"
  print "  classes around a reply and its counts and of the hold, one case of every other class, and"
  print "  seeded picks (for the kill, power-cut and full-disk sweeps: moments around the first"
  print "  delivery and the hold, and seeded picks); a failure prints the seed and the `TOLVEX_FAULTS`"
  print "  rule to run it again."
  print ""
  print "## Figures of this run"
  for (t = 1; t <= test_count; ++t) {
    test = tests[t]
    print ""
    printf "### %s\n\n", title(test)
    print "| Figure | Value |"
    print "|---|---:|"
    if (test in seeds) printf "| seed | %s |\n", seeds[test]
    for (k = 1; k in known; ++k) {
      if ((test SUBSEP known[k]) in figure) printf "| %s | %d |\n", words(known[k]), figure[test SUBSEP known[k]]
    }
    for (f = 1; f <= figure_count[test]; ++f) {
      name = names[test, f]
      listed = 0
      for (k = 1; k in known; ++k) if (known[k] == name) listed = 1
      if (!listed) printf "| %s | %d |\n", words(name), figure[test SUBSEP name]
    }
  }
  print ""
  print "## Fuzzing"
  print ""
  if (fuzz_log == "") {
    print "_Not run: the fuzz targets (`scripts/fuzz`) are not in this tree yet. Once they are,"
    print "scripts/reliability runs every target and lists its executions here._"
  } else {
    print "| Target | Executions | Seconds |"
    print "|---|---:|---:|"
    while ((getline line < fuzz_log) > 0) {
      if (line ~ /^fuzz [^ ]+: [0-9?]+ inputs in [0-9]+s/) {
        split(line, part, " ")
        target = part[2]; sub(/:$/, "", target)
        secs = part[6]; sub(/s,?$/, "", secs)
        printf "| %s | %s | %s |\n", target, part[3], secs
      } else if (line ~ /^fuzz .* FAILED/) {
        split(line, part, " ")
        printf "| %s | **failed** | |\n", part[2]
      }
    }
  }
  print ""
  print "## Concurrent peers"
  print ""
  if (peers_log == "") {
    print "_Not run: the concurrent-peer suite (`scripts/peers`) is not in this tree yet. Once it is,"
    print "scripts/reliability runs it at full size and lists its runs here (the lines it prints that"
    print "begin with `peers`)._"
  } else {
    while ((getline line < peers_log) > 0) if (line ~ /^peers/) print "- " line
  }
}
