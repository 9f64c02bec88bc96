/*
 * Implements the skin calls over one process-wide Engine; each call records its name and arguments
 * first, then acts only when a skin is installed and its arguments are usable. Dressing sets the
 * skin's style sheet on windows, attaching sets the "skin" property that the sheet's selectors
 * match, and images are loaded from the skin folder with the current colour shift applied.
 * Windows, attached widgets and image targets are kept through QPointer, so destroyed widgets read
 * as null, which lets SkinSE_SetHSB redo them with a new shift and UnstallSkinSE undo them.
 */
#include "platform/skin/skin_se.h"

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QPointer>
#include <QStyle>
#include <QWidget>
#include <memory>
#include <string_view>

#include "platform/skin/auto_hide.h"
#include "platform/skin/hsb.h"
#include "platform/skin/shade_caption.h"
#include "platform/ui/application.h"
#include "platform/ui/controls.h"
#include "platform/ui/dialog.h"
#include "platform/ui/dialog_units.h"

namespace tvx::skin {

namespace {

// Dynamic property matched by the style sheet's selectors; its value is the element name.
constexpr char kSkinProperty[] = "skin";
// Look given by SkinSE_Attach when the element is null.
constexpr char kDialogLook[] = "dialog";

enum class ImageUse { StaticImage, ButtonLogo, ElementIcon };

// A widget showing one of the skin's images, kept so that a colour shift reaches it.
struct ImageTarget {
  QPointer<QWidget> widget;
  ImageUse use = ImageUse::StaticImage;
  // File names relative to the skin folder; hover_image is used only for buttons.
  QString image;
  QString hover_image;
  bool stretch = true;
  bool align_right = false;
};

// The skin engine is one per process, like the library it stands for.
struct Engine {
  bool installed = false;
  QString folder;  // the skin's folder, absolute
  QString sheet;   // skin.qss as loaded
  HsbShift hsb;
  // Windows dressed by SkinSE_Init or given a shade, which UnstallSkinSE strips; attached holds
  // widgets given a skin property.
  std::vector<QPointer<QWidget>> windows;
  std::vector<QPointer<QWidget>> attached;
  // Kept so SkinSE_SetHSB can reload each image with the new shift.
  std::vector<ImageTarget> images;
  std::vector<std::string> calls;
};

Engine& engine() {
  static Engine instance;
  return instance;
}

// --- recording -------------------------------------------------------------------------

std::string describe(const QWidget* widget) {
  // Dialogs are tested before controls; anything else is written as its object name or, failing
  // that, "widget".
  if (widget == nullptr) return "null";
  if (const auto* dialog = dynamic_cast<const ui::Dialog*>(widget)) {
    return "dialog " + std::to_string(dialog->dialog_template().id);
  }
  if (const auto* control = dynamic_cast<const ui::ControlLink*>(widget)) {
    return std::to_string(control->control_id());
  }
  if (!widget->objectName().isEmpty()) return widget->objectName().toStdString();
  return "widget";
}

// A null text is written bare as null, so it differs from an empty "" argument.
std::string quoted(const char* text) {
  if (text == nullptr) return "null";
  return "\"" + std::string(text) + "\"";
}

template <class... Parts>
void record(std::string_view name, const Parts&... parts) {
  std::string line(name);
  line += '(';
  // The fold appends each part with ", " before all but the first: record("X", "1", "b") gives
  // X(1, b), and no parts give X().
  bool first = true;
  ((line += (first ? "" : ", "), line += parts, first = false), ...);
  line += ')';
  engine().calls.push_back(std::move(line));
}

// --- the skin's files ------------------------------------------------------------------

QString from(const char* text) { return text != nullptr ? QString::fromUtf8(text) : QString(); }

QImage load_image(const QString& name) {
  Engine& e = engine();
  // Gives a null image when no skin is installed, the name is empty or the file cannot be read;
  // shifted passes a null image through.
  if (!e.installed || name.isEmpty()) return {};
  const QImage image(e.folder + QLatin1Char('/') + name);
  return shifted(image, e.hsb);
}

void repolish(QWidget* widget) {
  // Unpolish and polish make the style sheet re-read the widget's properties, since setting a
  // dynamic property alone does not restyle it.
  widget->style()->unpolish(widget);
  widget->style()->polish(widget);
  widget->update();
}

void dress_window(QWidget* window) {
  const Engine& e = engine();
  window->setAttribute(Qt::WA_StyledBackground, true);
  // Always shifts the sheet as loaded, never an already shifted copy, so successive shifts do not
  // add up.
  window->setStyleSheet(shifted_style_sheet(e.sheet, e.hsb));
}

// Returns false when the widget is gone, the image did not load or the widget is not of a kind its
// use needs.
bool show_image(const ImageTarget& target) {
  QWidget* widget = target.widget.data();
  if (widget == nullptr) return false;
  const QImage image = load_image(target.image);
  if (image.isNull()) return false;
  const QPixmap pixmap = QPixmap::fromImage(image);
  switch (target.use) {
    case ImageUse::StaticImage:
      if (auto* label = dynamic_cast<ui::StaticText*>(widget)) {
        label->set_image(pixmap, target.stretch);
      } else if (auto* plain = dynamic_cast<QLabel*>(widget)) {
        plain->setScaledContents(target.stretch);
        plain->setPixmap(pixmap);
      } else {
        return false;
      }
      return true;
    case ImageUse::ButtonLogo:
    case ImageUse::ElementIcon: {
      auto* button = dynamic_cast<QAbstractButton*>(widget);
      if (button == nullptr) return false;
      QIcon icon(pixmap);
      const QImage hover = load_image(target.hover_image);
      if (!hover.isNull()) icon.addPixmap(QPixmap::fromImage(hover), QIcon::Active);
      button->setIcon(icon);
      // Example: a 64x64 element picture on a 40x30 button is scaled into 32x22 keeping its aspect
      // ratio, so 22x22; a logo keeps its own size.
      QSize size = pixmap.size();
      if (target.use == ImageUse::ElementIcon) {
        // The element's picture fills the button, less a small margin.
        size.scale(button->size() - QSize(8, 8), Qt::KeepAspectRatio);
      }
      button->setIconSize(size);
      if (target.align_right) button->setLayoutDirection(Qt::RightToLeft);
      return true;
    }
  }
  return false;
}

int attach_image(ImageTarget target) {
  // A target is stored only when its image was shown, so the list holds no failed targets.
  if (!engine().installed || !show_image(target)) return 0;
  auto& images = engine().images;
  // One image per widget and use: a later call replaces the earlier one.
  std::erase_if(images, [&](const ImageTarget& t) {
    return t.widget == nullptr || (t.widget == target.widget && t.use == target.use);
  });
  images.push_back(std::move(target));
  return 1;
}

void remember(std::vector<QPointer<QWidget>>& list, QWidget* widget) {
  // Prunes destroyed widgets, then adds the widget unless it is already listed.
  std::erase_if(list, [](const QPointer<QWidget>& w) { return w.isNull(); });
  for (const QPointer<QWidget>& w : list) {
    if (w == widget) return;
  }
  list.emplace_back(widget);
}

}  // namespace

int InstallSkinSE(const char* skin_folder, const char* skin_name, int reserved1, int reserved2) {
  record("InstallSkinSE", quoted(skin_folder), quoted(skin_name), std::to_string(reserved1),
         std::to_string(reserved2));
  Engine& e = engine();
  // Cleared first so a failed install leaves the engine uninstalled.
  e.installed = false;
  QString folder = from(skin_folder);
  // program_directory ends in a slash, so a relative folder such as "skin" becomes <program
  // dir>/skin.
  if (QDir::isRelativePath(folder)) folder = QString::fromStdString(ui::program_directory()) + folder;
  folder = QDir::cleanPath(folder + QLatin1Char('/') + from(skin_name));
  QFile sheet(folder + QStringLiteral("/skin.qss"));
  // A null name is refused only here, after from() has turned it into an empty path part.
  if (skin_name == nullptr || !sheet.open(QIODevice::ReadOnly | QIODevice::Text)) return 0;
  e.folder = folder;
  e.sheet = QString::fromUtf8(sheet.readAll());
  // A new skin starts with no colour shift.
  e.hsb = HsbShift{};
  e.installed = true;
  return 1;
}

int UnstallSkinSE() {
  record("UnstallSkinSE");
  Engine& e = engine();
  for (const QPointer<QWidget>& window : e.windows) {
    if (window != nullptr) window->setStyleSheet(QString());
    // The unique_ptr deletes any shade on the window as it goes out of scope.
    std::unique_ptr<ShadeCaption> removed(shade_caption_of(window));
  }
  for (const QPointer<QWidget>& widget : e.attached) {
    if (widget == nullptr) continue;
    widget->setProperty(kSkinProperty, QVariant());
    repolish(widget);
  }
  for (const ImageTarget& target : e.images) {
    if (target.widget == nullptr) continue;
    if (auto* label = dynamic_cast<ui::StaticText*>(target.widget.data())) label->set_image(QPixmap());
    if (auto* button = dynamic_cast<QAbstractButton*>(target.widget.data())) button->setIcon(QIcon());
  }
  const bool was_installed = e.installed;
  // The call log survives the reset, so it spans install and uninstall.
  std::vector<std::string> calls = std::move(e.calls);
  e = Engine{};
  e.calls = std::move(calls);
  return was_installed ? 1 : 0;
}

int SkinSE_Init(QWidget* window, int enable) {
  record("SkinSE_Init", describe(window), std::to_string(enable));
  if (!engine().installed || window == nullptr) return 0;
  // enable 0 succeeds without dressing or remembering the window.
  if (enable == 0) return 1;
  dress_window(window);
  remember(engine().windows, window);
  return 1;
}

int SkinSE_Attach(QWidget* target, const char* element) {
  record("SkinSE_Attach", describe(target), quoted(element));
  if (!engine().installed || target == nullptr) return 0;
  const QString look = element != nullptr ? from(element) : QString::fromLatin1(kDialogLook);
  target->setProperty(kSkinProperty, look);
  // Windows and the default dialog look get WA_StyledBackground so the sheet's background rules
  // paint them.
  if (target->isWindow() || element == nullptr) target->setAttribute(Qt::WA_StyledBackground, true);
  repolish(target);
  remember(engine().attached, target);
  // An element with a picture of its own shows it on a button.
  if (element != nullptr && dynamic_cast<QAbstractButton*>(target) != nullptr &&
      QFile::exists(engine().folder + QLatin1Char('/') + look + QStringLiteral(".png"))) {
    // Example: element "bt.dial" looks for bt.dial.png in the skin folder.
    attach_image(ImageTarget{target, ImageUse::ElementIcon, look + QStringLiteral(".png"), {}, true, false});
  }
  return 1;
}

int SkinSE_Static_SetLogoBitmap(QWidget* static_control, const char* image, int stretch) {
  record("SkinSE_Static_SetLogoBitmap", describe(static_control), quoted(image), std::to_string(stretch));
  // Answers 0 when no skin is installed, since attach_image checks that first.
  return attach_image(ImageTarget{static_control, ImageUse::StaticImage, from(image), {}, stretch != 0, false});
}

int SkinSE_Static_SetLogoPng(QWidget* static_control, const char* image, int stretch) {
  record("SkinSE_Static_SetLogoPng", describe(static_control), quoted(image), std::to_string(stretch));
  return attach_image(ImageTarget{static_control, ImageUse::StaticImage, from(image), {}, stretch != 0, false});
}

int SkinSE_Button_SetLogoPng(QWidget* button, const char* image, const char* hover_image,
                             int align_right, int enable) {
  record("SkinSE_Button_SetLogoPng", describe(button), quoted(image), quoted(hover_image),
         std::to_string(align_right), std::to_string(enable));
  if (enable == 0) {
    // Clears the icon whether or not a skin is installed, and answers 1 even for a widget that is
    // not a button.
    if (auto* b = dynamic_cast<QAbstractButton*>(button)) b->setIcon(QIcon());
    return 1;
  }
  return attach_image(ImageTarget{button, ImageUse::ButtonLogo, from(image), from(hover_image), true,
                                  align_right != 0});
}

int SkinSE_SetHSB(int hue, int saturation, int brightness) {
  record("SkinSE_SetHSB", std::to_string(hue), std::to_string(saturation), std::to_string(brightness));
  Engine& e = engine();
  if (!e.installed) return 0;
  // Stored as given; the hsb functions clamp saturation and brightness to -100..100 and wrap the
  // hue.
  e.hsb = HsbShift{hue, saturation, brightness};
  for (const QPointer<QWidget>& window : e.windows) {
    if (window == nullptr) continue;
    dress_window(window);
    if (ShadeCaption* shade = shade_caption_of(window); shade != nullptr) {
      // The shade's object name holds its image name, set by SkinSE_Window_SetShadeCaption.
      shade->set_image(load_image(shade->objectName()));
    }
  }
  for (const ImageTarget& target : e.images) show_image(target);
  return 1;
}

int SkinSE_Window_SetShadeCaption(QWidget* window, const char* image, int height, int inset,
                                  int reserved, int enable) {
  record("SkinSE_Window_SetShadeCaption", describe(window), quoted(image), std::to_string(height),
         std::to_string(inset), std::to_string(reserved), std::to_string(enable));
  if (window == nullptr) return 0;
  ShadeCaption* shade = shade_caption_of(window);
  // load_image gives a null image when no skin is installed, so the shade is then removed and
  // enable 1 answers 0.
  const QImage picture = enable != 0 ? load_image(from(image)) : QImage();
  if (picture.isNull()) {
    std::unique_ptr<ShadeCaption> removed(shade);  // no shade, or none any more
    return enable == 0 ? 1 : 0;
  }
  const double scale = ui::dpi_scale(window);
  // Example: height 24 at a scale of 1.5 gives a 36 px band; fractions are truncated.
  const int band = static_cast<int>(height * scale);
  const int side = static_cast<int>(inset * scale);
  if (shade == nullptr) {
    shade = new ShadeCaption(window, picture, band, side);  // owned by the window
  } else {
    shade->set_image(picture);
    shade->set_band(band, side);
  }
  shade->setObjectName(from(image));  // the image's name, for colour shifts
  // Remembered so that SkinSE_SetHSB reloads the shade and UnstallSkinSE removes it.
  remember(engine().windows, window);
  return 1;
}

int SkinSE_Plugin_QQAutoHideEnable(QWidget* window, int enable) {
  record("SkinSE_Plugin_QQAutoHideEnable", describe(window), std::to_string(enable));
  if (window == nullptr) return 0;
  AutoHide* plugin = auto_hide_of(window);
  if (plugin == nullptr) {
    // Turning off a window that never had the plug-in creates none.
    if (enable == 0) return 1;
    plugin = new AutoHide(window);  // owned by the window
  }
  plugin->set_enabled(enable != 0);
  return 1;
}

// Returns a copy, so later calls do not change it.
std::vector<std::string> recorded_calls() { return engine().calls; }

void clear_recorded_calls() { engine().calls.clear(); }

bool skin_installed() { return engine().installed; }

}  // namespace tvx::skin
