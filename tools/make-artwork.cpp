// Paints the wizard's artwork and writes it into the given folder: the logo, the
// application icon at the sizes desktops ask for, the drive icon and the error picture
// shown in place of a photo that cannot be loaded.

#include <QColor>
#include <QBuffer>
#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFont>
#include <QGuiApplication>
#include <QImage>
#include <QImageWriter>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>
#include <QPolygonF>
#include <QRadialGradient>
#include <QString>

#include <cstdint>
#include <cstdio>
#include <vector>

namespace {

// kCardBlue and kCardEdge fill and outline every card, kGold paints the card contacts and the
// logo's subtitle, and kInk, darkened, is the ground of the error picture.
const QColor kInk(0x1d, 0x2b, 0x44);
const QColor kCardBlue(0x2f, 0x6d, 0xb5);
const QColor kCardEdge(0x17, 0x3c, 0x66);
const QColor kGold(0xe8, 0xb9, 0x3c);

// Sized in pixels rather than points, so text on these fixed-size images comes out the same size
// on any screen resolution; `weight` is cast straight to QFont::Weight, so callers pass QFont's
// weight constants.
QFont SansFont(int pixelSize, int weight) {
  QFont font("DejaVu Sans");
  font.setPixelSize(pixelSize);
  font.setWeight(static_cast<QFont::Weight>(weight));
  font.setStyleStrategy(QFont::PreferAntialias);
  return font;
}

// A memory card outline: a rectangle with its top-right corner cut off, in a box of
// the given size.
QPainterPath CardOutline(const QRectF& box) {
  // The same cut is taken along the top and down the right edge, so the corner goes at 45 degrees;
  // for the logo's 96-wide card it is 26.88 pixels.
  const qreal cut = box.width() * 0.28;
  QPolygonF outline;
  outline << box.topLeft() << QPointF(box.right() - cut, box.top())
          << QPointF(box.right(), box.top() + cut) << box.bottomRight() << box.bottomLeft();
  QPainterPath path;
  path.addPolygon(outline);
  path.closeSubpath();
  return path;
}

// Fills the outline with a diagonal gradient from a lighter blue to kCardBlue. The edge pen is a
// 24th of the width but never under 1 pixel, so the 10-wide drive card still gets a 1-pixel edge.
void PaintCard(QPainter& painter, const QRectF& box, bool withContacts) {
  QLinearGradient fill(box.topLeft(), box.bottomRight());
  fill.setColorAt(0, kCardBlue.lighter(125));
  fill.setColorAt(1, kCardBlue);
  painter.setPen(QPen(kCardEdge, qMax<qreal>(1.0, box.width() / 24)));
  painter.setBrush(fill);
  painter.drawPath(CardOutline(box));
  // Without contacts the caller paints its own, as DriveIcon does.
  if (!withContacts) return;
  painter.setPen(Qt::NoPen);
  painter.setBrush(kGold);
  // Five strips, each 9% of the width and spaced 1.45 strip widths apart; on the logo card each is
  // 8.64 wide, 12.53 apart, starting at x 39.52 and y 39.6, and 19.2 high.
  const qreal contactWidth = box.width() * 0.09;
  const qreal contactHeight = box.height() * 0.16;
  for (int i = 0; i < 5; ++i) {
    const qreal x = box.left() + box.width() * 0.12 + i * contactWidth * 1.45;
    painter.drawRect(QRectF(x, box.top() + box.height() * 0.08, contactWidth, contactHeight));
  }
}

// A small photograph on the card: a white frame, a sky, a sun and a hill.
void PaintPhoto(QPainter& painter, const QRectF& box) {
  // With the pen off, neither the frame nor the shapes get an outline.
  painter.setPen(Qt::NoPen);
  painter.setBrush(Qt::white);
  painter.drawRect(box);
  // The picture is inset by 7% of the box's width on all four sides, so a square box gets an even
  // frame; a 60-pixel box leaves a 51.6-pixel picture.
  const QRectF picture = box.adjusted(box.width() * 0.07, box.width() * 0.07, -box.width() * 0.07,
                                      -box.width() * 0.07);
  QLinearGradient sky(picture.topLeft(), picture.bottomLeft());
  sky.setColorAt(0, QColor(0x7e, 0xc8, 0xf0));
  sky.setColorAt(1, QColor(0xd8, 0xf0, 0xff));
  painter.setBrush(sky);
  painter.drawRect(picture);
  // The sun's centre is 72% across and 30% down the picture, and its radius is 11% of the
  // picture's width.
  painter.setBrush(QColor(0xff, 0xc8, 0x30));
  painter.drawEllipse(
      QPointF(picture.left() + picture.width() * 0.72, picture.top() + picture.height() * 0.3),
      picture.width() * 0.11, picture.width() * 0.11);
  // The hill climbs the left edge to 70% down, then curves towards a control point over the centre
  // at 35% down and ends 75% down the right edge; closing along the bottom fills everything under
  // the curve.
  QPainterPath hill;
  hill.moveTo(picture.bottomLeft());
  hill.lineTo(picture.left(), picture.top() + picture.height() * 0.7);
  hill.quadTo(picture.center().x(), picture.top() + picture.height() * 0.35, picture.right(),
              picture.top() + picture.height() * 0.75);
  hill.lineTo(picture.bottomRight());
  hill.closeSubpath();
  painter.setBrush(QColor(0x3f, 0x9b, 0x4a));
  painter.drawPath(hill);
}

QImage Logo() {
  // RGB32 has no alpha, so the same image can be written as JPEG and as BMP.
  QImage image(460, 178, QImage::Format_RGB32);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  QLinearGradient ground(0, 0, 460, 178);
  ground.setColorAt(0, QColor(0x24, 0x3b, 0x63));
  ground.setColorAt(1, QColor(0x0f, 0x18, 0x2b));
  painter.fillRect(image.rect(), ground);

  // The card's contacts end at y 58.8, so the photo placed at y 72 lies below them.
  PaintCard(painter, QRectF(28, 30, 96, 120), true);
  PaintPhoto(painter, QRectF(46, 72, 60, 60));
  // The photo coming back off the card.
  painter.save();
  // The photo is drawn at the origin, then moved to (140, 40) and turned 8 degrees anticlockwise;
  // save and restore keep this transform away from the text drawn afterwards.
  painter.translate(140, 40);
  painter.rotate(-8);
  PaintPhoto(painter, QRectF(0, 0, 58, 58));
  painter.restore();

  // The text column starts at x 200, to the right of the tilted photo, and each line is centred
  // vertically in its own band.
  painter.setPen(Qt::white);
  painter.setFont(SansFont(40, QFont::Bold));
  painter.drawText(QRectF(200, 34, 252, 64), Qt::AlignLeft | Qt::AlignVCenter, "Diruruzuz");
  painter.setPen(kGold);
  painter.setFont(SansFont(14, QFont::DemiBold));
  painter.drawText(QRectF(202, 98, 252, 26), Qt::AlignLeft | Qt::AlignVCenter,
                   "Memory Card Photo Recovery");
  painter.setPen(QColor(0xb8, 0xc6, 0xdc));
  painter.setFont(SansFont(13, QFont::Normal));
  painter.drawText(QRectF(202, 124, 252, 22), Qt::AlignLeft | Qt::AlignVCenter,
                   "Brings deleted photos back");
  return image;
}

QImage ApplicationIcon(int size) {
  // The background is transparent, so only the card and photo show on a desktop.
  QImage image(size, size, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // Everything is laid out on a 64-unit grid scaled to `size`, so every size shares one layout; at
  // 16 a unit is 0.25 pixel and the card is 11 by 14 pixels.
  const qreal unit = size / 64.0;
  // Contacts are drawn only at 32 pixels and above.
  PaintCard(painter, QRectF(10 * unit, 4 * unit, 44 * unit, 56 * unit), size >= 32);
  PaintPhoto(painter, QRectF(18 * unit, 26 * unit, 28 * unit, 28 * unit));
  return image;
}

QImage DriveIcon() {
  QImage image(16, 16, QImage::Format_ARGB32_Premultiplied);
  image.fill(Qt::transparent);
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  // The card here has no contacts, because the three below are narrower and closer (2.2 pixels
  // apart) to fit 16 pixels; the white rectangle stands for the photo.
  PaintCard(painter, QRectF(3, 1, 10, 14), false);
  painter.setPen(Qt::NoPen);
  painter.setBrush(kGold);
  for (int i = 0; i < 3; ++i) painter.drawRect(QRectF(4.5 + i * 2.2, 2.5, 1.2, 2.5));
  painter.setBrush(Qt::white);
  painter.drawRect(QRectF(5, 8, 6, 5));
  return image;
}

// Two lines of white text on a dark ground, in place of a photo that cannot be shown.
QImage ErrorPicture() {
  // The two lines are centred across the full 105-pixel width, in 18-pixel bands starting at y 32
  // and y 55.
  QImage image(105, 105, QImage::Format_RGB32);
  image.fill(kInk.darker(160));
  QPainter painter(&image);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.setPen(Qt::white);
  painter.setFont(SansFont(10, QFont::Bold));
  painter.drawText(QRectF(0, 32, 105, 18), Qt::AlignCenter, "Unable To Display");
  painter.drawText(QRectF(0, 55, 105, 18), Qt::AlignCenter, "May Be Corupt");
  return image;
}

// A negative quality keeps the writer's default, as the PNG and BMP saves do. A failure is
// reported with the writer's own message and returns false without stopping the program.
bool Save(const QImage& image, const QString& path, const char* format, int quality) {
  QImageWriter writer(path, format);
  if (quality >= 0) writer.setQuality(quality);
  if (writer.write(image)) return true;
  std::fprintf(stderr, "make-artwork: cannot write %s: %s\n", qPrintable(path),
               qPrintable(writer.errorString()));
  return false;
}

// Appends the low `size` bytes of `value`, least significant first.
void PutLittleEndian(QByteArray& bytes, uint32_t value, int size) {
  for (int i = 0; i < size; ++i) bytes.append(static_cast<char>((value >> (8 * i)) & 0xFF));
}

// One picture of a Windows icon file: a 32-bit bitmap with its transparency mask, or a PNG
// for the large size, as Windows reads them.
QByteArray IconEntry(const QImage& picture) {
  // In ARGB32, pixel() returns unpremultiplied 0xAARRGGBB; written little-endian, that gives the
  // blue, green, red, alpha byte order of a 32-bit bitmap.
  const QImage image = picture.convertToFormat(QImage::Format_ARGB32);
  // Pictures 256 or more wide are stored as a complete PNG file instead of a bitmap.
  if (image.width() >= 256) {
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "png");
    return png;
  }
  const int width = image.width(), height = image.height();
  // The mask has one bit per pixel, with each row rounded up to whole 32-bit words: 16 or 32 wide
  // gives 4 bytes, 48 gives 8.
  const int maskStride = (width + 31) / 32 * 4;
  QByteArray entry;
  PutLittleEndian(entry, 40, 4);  // the bitmap header's size
  PutLittleEndian(entry, static_cast<uint32_t>(width), 4);
  // The height covers the colour rows plus the mask rows.
  PutLittleEndian(entry, static_cast<uint32_t>(height * 2), 4);  // colours and mask
  PutLittleEndian(entry, 1, 2);                                   // planes
  PutLittleEndian(entry, 32, 2);                                  // bits per pixel
  PutLittleEndian(entry, 0, 4);                                   // no compression
  // For 32 by 32 this is 4096 colour bytes plus 128 mask bytes, 4224 in all.
  PutLittleEndian(entry, static_cast<uint32_t>(width * height * 4 + maskStride * height), 4);
  PutLittleEndian(entry, 0, 16);  // resolution and palette: none
  // Rows go bottom-up, as bitmaps store them.
  for (int y = height - 1; y >= 0; --y)
    for (int x = 0; x < width; ++x) PutLittleEndian(entry, image.pixel(x, y), 4);
  for (int y = height - 1; y >= 0; --y) {
    std::vector<uint8_t> row(static_cast<size_t>(maskStride), 0);
    for (int x = 0; x < width; ++x)
      if (qAlpha(image.pixel(x, y)) == 0) row[static_cast<size_t>(x / 8)] |= 0x80 >> (x % 8);
    entry.append(reinterpret_cast<const char*>(row.data()), maskStride);
  }
  return entry;
}

// A Windows icon file holding `pictures`, smallest first.
bool SaveIcon(const std::vector<QImage>& pictures, const QString& path) {
  QByteArray file;
  // Reserved zero, then the type, then the count. The entries are encoded before the directory is
  // written, because each directory record needs its entry's size.
  PutLittleEndian(file, 0, 2);
  PutLittleEndian(file, 1, 2);  // an icon, not a cursor
  PutLittleEndian(file, static_cast<uint32_t>(pictures.size()), 2);
  std::vector<QByteArray> entries;
  for (const QImage& picture : pictures) entries.push_back(IconEntry(picture));
  // Picture data starts after the 6-byte header and one 16-byte record per picture: 70 for four
  // pictures.
  uint32_t offset = 6 + 16 * static_cast<uint32_t>(pictures.size());
  for (size_t i = 0; i < pictures.size(); ++i) {
    const int side = pictures[i].width();
    // The width and height bytes hold 0 for 256.
    PutLittleEndian(file, side >= 256 ? 0 : static_cast<uint32_t>(side), 1);  // 0 means 256
    PutLittleEndian(file, side >= 256 ? 0 : static_cast<uint32_t>(pictures[i].height()), 1);
    PutLittleEndian(file, 0, 2);   // no palette, reserved
    PutLittleEndian(file, 1, 2);   // planes
    PutLittleEndian(file, 32, 2);  // bits per pixel
    PutLittleEndian(file, static_cast<uint32_t>(entries[i].size()), 4);
    PutLittleEndian(file, offset, 4);
    offset += static_cast<uint32_t>(entries[i].size());
  }
  for (const QByteArray& entry : entries) file.append(entry);
  QFile out(path);
  // A short write counts as a failure just like one that fails to open.
  if (out.open(QIODevice::WriteOnly) && out.write(file) == file.size()) return true;
  std::fprintf(stderr, "make-artwork: cannot write %s\n", qPrintable(path));
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  // Fonts and text drawing need a QGuiApplication, so one exists before anything is painted.
  QGuiApplication application(argc, argv);
  if (argc != 2) {
    std::fprintf(stderr, "usage: make-artwork OUTPUT-FOLDER\n");
    return 2;
  }
  const QDir out(QString::fromLocal8Bit(argv[1]));
  // Each later save is written as `Save(...) && ok`, so it runs even after an earlier failure; the
  // exit code is 1 if any save failed. The output folder itself is not created here.
  bool ok = Save(Logo(), out.filePath("logo.jpg"), "jpg", 90);
  // Baseline JFIF with three components: RGB32 gives YCbCr, and Qt writes baseline.
  ok = Save(ErrorPicture(), out.filePath("ErrorJPEG.jpg"), "jpg", 75) && ok;
  ok = Save(DriveIcon(), out.filePath("drive.png"), "png", -1) && ok;
  // Standalone PNGs at the same four sizes as the Windows icon file.
  for (int size : {16, 32, 48, 256}) {
    ok = Save(ApplicationIcon(size), out.filePath(QString("diruruzuz-%1.png").arg(size)), "png",
              -1) &&
         ok;
  }
  // The native Windows window's: the icons as icon files, the logo as a bitmap.
  out.mkpath("windows");
  // Smallest first, as SaveIcon documents.
  ok = SaveIcon({ApplicationIcon(16), ApplicationIcon(32), ApplicationIcon(48), ApplicationIcon(256)},
                out.filePath("windows/diruruzuz.ico")) &&
       ok;
  ok = SaveIcon({DriveIcon()}, out.filePath("windows/drive.ico")) && ok;
  ok = Save(Logo(), out.filePath("windows/logo.bmp"), "bmp", -1) && ok;
  return ok ? 0 : 1;
}
