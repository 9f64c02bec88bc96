#pragma once
// The program's pictures, drawn with QPainter: icons, the banner, the small marks and
// button logos, the caption shade and the skin's element images.
#include <QImage>
#include <QString>
#include <vector>

namespace tvx::res::gen {

struct Picture {
  QString path;  // relative to the output folder it belongs to
  QImage image;
};

// Icons of the program, reached by number: "icon/<id>.png".
std::vector<Picture> icons();
// Images of the skin "default", reached by file name.
std::vector<Picture> skin_images();

}  // namespace tvx::res::gen
