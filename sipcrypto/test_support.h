#pragma once
// For tests and fuzzers only: the table is filled once per process in the program, but a
// test run needs it back in its start state (zero rows, count 1, no marker, no descriptors).

namespace tvx::sipcrypto {

void sip_crypto_reset_for_tests();

}  // namespace tvx::sipcrypto
