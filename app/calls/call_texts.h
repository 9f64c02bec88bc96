#pragma once
// What the calls write into the main window and the log, exactly as the program shows it.
namespace tvx::app::text {

// The call progress line.
inline constexpr char kCallProcessing[] = "Call Processing..";
inline constexpr char kCallTone[] = "Call Processing: Tone";
inline constexpr char kCallRinging[] = "Call Processing: Ringing";
inline constexpr char kCallConnecting[] = "Call Processing: Connecting";

// The incoming note, behind the caller's number.
inline constexpr char kIncomingCallSuffix[] = " incoming call..";
inline constexpr char kMissedWhenTalkingSuffix[] = " missed when talking";
inline constexpr char kMissedCall[] = "missed call";
inline constexpr char kIncomingMark[] = "incoming";

// Log titles.
inline constexpr char kLogRingFileError[] = "play ring file error!";
inline constexpr char kLogCallError[] = "Error making/answer call";
inline constexpr char kLogBusyHere[] = "busy here!";
inline constexpr char kLogDtmfError[] = "Unable to send DTMF";

}  // namespace tvx::app::text
