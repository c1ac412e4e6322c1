#pragma once
// Temporary files a program is writing, removed when the program is ended by
// a signal (Ctrl-C, SIGTERM, SIGHUP) before they could be put in place; and
// a file size limit turned into an ordinary write failure. For the
// command-line programs: the studio stops on signals its own way.

#include <string>

namespace tsl {

// Installs the handlers: SIGINT, SIGTERM and SIGHUP remove the temporary
// files being written, then end the program as the signal would have;
// SIGXFSZ is ignored, so that a write past `ulimit -f` fails with its reason.
void clean_up_on_signals();

// A temporary file being written, until forgotten: a signal removes it.
// Returns its slot (-1 when every slot is taken: the file is then not
// removed on a signal, but written as well).
int remember_temporary(const std::string& path);
void forget_temporary(int slot);

}  // namespace tsl
