/*
 * Builds Qt resource paths from a number and a type, and loads an icon or a resource's raw bytes
 * from them.
 */
#include "platform/ui/resources.h"

#include <QFile>

namespace tvx::ui {

QString icon_path(int id) { return QStringLiteral(":/tvx/icon/%1.png").arg(id); }

// Example: id 7 with type "DATA" gives ":/tvx/DATA/7".
QString resource_path(int id, std::string_view type) {
  return QStringLiteral(":/tvx/%1/%2")
      .arg(QString::fromUtf8(type.data(), static_cast<qsizetype>(type.size())))
      .arg(id);
}

QIcon load_icon(int id) {
  const QString path = icon_path(id);
  if (!QFile::exists(path)) return {};
  return QIcon(path);
}

std::optional<QByteArray> load_resource(int id, std::string_view type) {
  QFile file(resource_path(id, type));
  if (!file.open(QIODevice::ReadOnly)) return std::nullopt;
  return file.readAll();
}

}  // namespace tvx::ui
