#pragma once
// The program directory's files that hold secrets (the database keeps the extensions'
// passwords in the clear, the log every message and number) are the owner's alone.
#include <string>

namespace tvx::app {

// Takes every permission but the owner's read and write from an existing file (a mode of
// 0644 becomes 0600; nothing is ever added). A missing file is left alone; a file whose
// mode cannot be changed is logged and left as it is.
void narrow_to_owner(const std::string& path);

}  // namespace tvx::app
