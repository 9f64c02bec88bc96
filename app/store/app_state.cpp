/*
 * Holds the single, process-wide application state, constructed on first use.
 */
#include "app/store/app_state.h"

namespace tvx::app {

AppState& app_state() {
  static AppState state;
  return state;
}

}  // namespace tvx::app
