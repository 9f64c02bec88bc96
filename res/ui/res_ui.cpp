/*
 * Reports whether the ring tone and main icon are compiled-in resources.
 */
#include "res/ui/res_ui.h"

#include <QFile>

namespace tvx::res {

bool embedded_resources_present() {
  return QFile::exists(QStringLiteral(":/tvx/WAVE/134")) &&
         QFile::exists(QStringLiteral(":/tvx/icon/128.png"));
}

}  // namespace tvx::res
