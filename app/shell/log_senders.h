#pragma once
// Sender tags of the application's log lines (the first argument of every perror).
namespace tvx::app {

inline constexpr char kSenderMainWindow[] = ".\\Tarnvox_Main";
inline constexpr char kSenderDialProcess[] = ".\\sip_dial_process";

}  // namespace tvx::app
