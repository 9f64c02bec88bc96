#pragma once
// The program's resources by number, as the resource library (res/ui) embeds them in the
// Qt resource system:
//   icons:            ":/tvx/icon/<id>.png"
//   other resources:  ":/tvx/<type>/<id>"     (for instance ":/tvx/WAVE/134")
// Nothing here links the resource library; a program that links it has them.
#include <QByteArray>
#include <QIcon>
#include <QString>
#include <optional>
#include <string_view>

namespace tvx::ui {

QString icon_path(int id);
QString resource_path(int id, std::string_view type);

// The icon, or a null icon when there is no such resource.
QIcon load_icon(int id);
// The bytes of a resource, or nothing when there is no such resource.
std::optional<QByteArray> load_resource(int id, std::string_view type);

}  // namespace tvx::ui
