#pragma once
// Files as the DOS program uses them: existing files opened for fixed-size records or
// single bytes in the record-file mode, new files created or published under a name,
// deletion, and text files read and written by lines with DOS line ends.
//
// Every operation names its file by DOS path and reports failures with the DOS error
// numbers of the failure convention. The DOS sharing modes have no counterpart here and
// take no lock. A file whose owner-write bit is clear counts as a DOS read-only file:
// opening it for reading and writing fails with 5, also for root.

#include "platform/new_file.h"
#include "platform/record_file.h"
#include "platform/text_file.h"
