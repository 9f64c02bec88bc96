#pragma once
// The SIP signalling cipher. Every SIP message leaves in the wire form
//
//   bytes 0..9    the marker (ten characters, no terminator)
//   bytes 10..13  the security index, most significant byte first
//   bytes 14..    the text enciphered with the cipher and key of that index's table entry
//
// The SIP stack initialises the module once while it is created, enciphers each printed
// message in place with index 0 and deciphers in place each received message that starts
// with the marker.
#include <cstdint>

namespace tvx::sipcrypto {

// Marker length (10) plus the four bytes of the security index.
inline constexpr int32_t kHeaderLength = 14;

// Fills the marker, the cipher descriptors, the built-in row 0 and the entries of the
// configuration file at path. 0 when the file was read to its end, -1 when the path is null
// or the file does not open or cannot be read; the marker, descriptors and row 0 are in
// place whatever the result. Call once, before any thread enciphers or deciphers.
int sip_crypto_init(const char* path);

// 1 when text (NUL-terminated) begins with the marker, else 0 (also for a null text).
int sip_crypto_has_marker(const char* text);

// Puts text into the wire form using the entry of security_index.
// In place (destination null): the buffer must hold length + 15 bytes; length grows by 14
// and a NUL follows the wire form.
// Copy (destination given): destination must hold length + 15 bytes and destination_length
// must be given; it receives length + 14, and a NUL follows. text stays as it is.
// -1 for a null text, a negative length or an index that no entry holds; nothing changes.
int sip_crypto_encrypt(char* destination, int32_t* destination_length, char* text,
                       int32_t& length, int32_t security_index);

// Takes a wire-form text back to plain text with the entry its security index names; the
// marker is not compared (test it first with sip_crypto_has_marker).
// In place (destination null): the plain text starts at text[0], a NUL follows it and
// length shrinks by 14.
// Copy (destination given): destination must hold length - 13 bytes and destination_length
// must be given; it receives the plain text, a NUL and length - 14. text stays as it is.
// -1 for a null text, a text shorter than the header, or an index that no entry holds;
// text and length stay as they were.
int sip_crypto_decrypt(char* destination, int32_t* destination_length, char* text,
                       int32_t& length);

}  // namespace tvx::sipcrypto
