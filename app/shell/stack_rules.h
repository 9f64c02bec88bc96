#pragma once
// The system's own rules inside the stack: the signalling cipher's seams, the "red" codec
// and the SDP rules. They register themselves with the stack before it is created.
namespace tvx::app {

// Installs every rule that this build has, once per process.
void install_stack_rules();

}  // namespace tvx::app
