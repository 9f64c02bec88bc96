#include "app/configure/account_page.h"

namespace tvx::app {

tv_config_acnt::tv_config_acnt() : Dialog(account_page_template()) {}

}  // namespace tvx::app
