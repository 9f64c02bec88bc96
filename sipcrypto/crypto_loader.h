#pragma once
// Reads the cipher configuration file: one entry a line, "<index> c<cipher> <key>", lines
// starting with '#' are comments.

namespace tvx::sipcrypto {

// 0 when the file was opened and read to its end; -1 for a null path, a file that does not
// open, or a read that fails before the end (the loader then stops; entries read so far
// stay).
int sip_crypto_load_file(const char* path);

}  // namespace tvx::sipcrypto
