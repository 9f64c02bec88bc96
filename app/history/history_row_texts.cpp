/*
 * Turns a history row's direction and answer code into the texts of the Direction and Status
 * columns. An unknown direction or code gives an empty string.
 */
#include "app/history/history_row_texts.h"

#include "app/history/history_texts.h"
#include "app/store/store.h"

namespace tvx::app {

const char* history_direction_text(int32_t type) {
  if (type == kHistoryOutgoing) return text::kDirectionOut;
  if (type == kHistoryIncoming) return text::kDirectionIn;
  return "";
}

const char* history_status_text(int32_t type, uint8_t answered) {
  if (type == kHistoryOutgoing) {
    switch (answered) {
      case kAnsweredNone: return text::kStatusFailed;
      case kAnsweredEstablished: return text::kStatusAnswered;
      case kAnsweredRinging: return text::kStatusNoPickup;
      case kAnsweredEarlyMedia: return text::kStatusTone;
      default: return "";
    }
  }
  // For incoming rows only kAnsweredNone reads Missed, and every other code reads Answered.
  if (type == kHistoryIncoming) return answered == kAnsweredNone ? text::kStatusMissed : text::kStatusAnswered;
  return "";
}

}  // namespace tvx::app
