#pragma once
// Puts "red" into the stack: the codec table entry and the block writer and reader in the
// media stream. Call once before the stack is created.
namespace tvx::red {

void install();

}  // namespace tvx::red
