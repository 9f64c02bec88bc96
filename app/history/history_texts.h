/*
 * Holds the caption, the prompt, the help and the column texts of the history dialog.
 * kHistoryCount is a printf format that takes one int, the list's item count.
 */
#pragma once
// Texts of the call-history dialog, exactly as it shows them.
namespace tvx::app::text {

inline constexpr char kHistoryCaption[] = "History";
inline constexpr char kClearHistoryQuestion[] = "Clear selected type Call History, are you sure?";
inline constexpr char kHistoryCount[] = "Count: %d";
inline constexpr char kHistoryHelp[] =
    "o  Select a row and click \"Dial\" to make a call to it.\n"
    "o  Select a row, double click to make call to it.\n"
    "o  Click \"Dial External Number\" if you need to add *9 in the front.";

// Direction and Status columns.
inline constexpr char kDirectionOut[] = "Out";
inline constexpr char kDirectionIn[] = "In";
// Failed, No Pickup and Tone appear only on outgoing rows, and Missed only on incoming ones.
inline constexpr char kStatusFailed[] = "Failed";
inline constexpr char kStatusAnswered[] = "Answered";
inline constexpr char kStatusNoPickup[] = "No Pickup";
inline constexpr char kStatusTone[] = "Tone";
inline constexpr char kStatusMissed[] = "Missed";

}  // namespace tvx::app::text
