/*
 * Installs whichever rules the build's compile-time switches include, inside a one-time guard.
 */
#include "app/shell/stack_rules.h"

#include <mutex>

#if TVX_HAVE_SIPSTACK
#include "sipstack/sipstack.h"
#endif
#if TVX_HAVE_SDP_RULES
#include "media/sdp_rules.h"
#endif
#if TVX_HAVE_RED
#include "media/red_install.h"
#endif

namespace tvx::app {

void install_stack_rules() {
  static std::once_flag installed;
  // call_once makes later calls, from any thread, return without installing anything a second
  // time.
  std::call_once(installed, [] {
#if TVX_HAVE_SIPSTACK
    sipstack::install();
#endif
#if TVX_HAVE_SDP_RULES
    sdp_rules::install();
#endif
#if TVX_HAVE_RED
    red::install();
#endif
  });
}

}  // namespace tvx::app
