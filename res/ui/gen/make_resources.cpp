// Build step: draws the program's pictures and writes the ring tone.
//   make_resources <resource folder> <skin folder>
// writes <resource folder>/icon/<id>.png and <resource folder>/WAVE/134 (embedded in the
// program), and the skin's images into <skin folder>.
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <cstdio>

#include "res/ui/gen/artwork.h"
#include "res/ui/ring_tone.h"

namespace {

bool write_pictures(const QString& folder, const std::vector<tvx::res::gen::Picture>& pictures) {
  for (const auto& picture : pictures) {
    const QString path = folder + QLatin1Char('/') + picture.path;
    QDir().mkpath(QFileInfo(path).absolutePath());
    if (!picture.image.save(path)) {
      std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
      return false;
    }
  }
  return true;
}

bool write_ring_tone(const QString& path) {
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile file(path);
  const std::vector<std::uint8_t> bytes = tvx::res::make_ring_tone();
  if (!file.open(QIODevice::WriteOnly) ||
      file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size())) !=
          static_cast<qint64>(bytes.size())) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return false;
  }
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 3) {
    std::fprintf(stderr, "usage: %s <resource folder> <skin folder>\n", argv[0]);
    return 2;
  }
  // Text in the pictures needs the font machinery, which needs a (headless) GUI.
  qputenv("QT_QPA_PLATFORM", "offscreen");
  QGuiApplication app(argc, argv);
  const QString resources = QString::fromLocal8Bit(argv[1]);
  const QString skin = QString::fromLocal8Bit(argv[2]);
  const bool ok = write_pictures(resources, tvx::res::gen::icons()) &&
                  write_ring_tone(resources + QStringLiteral("/WAVE/134")) &&
                  write_pictures(skin, tvx::res::gen::skin_images());
  return ok ? 0 : 1;
}
