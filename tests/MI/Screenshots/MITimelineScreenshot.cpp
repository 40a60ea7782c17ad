// Writes pictures of the timeline to look at: an empty timeline with its ruler, the play bar
// and both locators 5 pixels inside the visible edges, the zoom sliders at their defaults,
// and a sheet of every picture of the image store.
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cstdio>

#include "Source/MI/Timeline/MIArtNames.h"
#include "Source/MI/Timeline/MIImageController.h"
#include "Source/MI/Timeline/MIMainScrollView.h"
#include "Source/MI/Timeline/MIRuler.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"

namespace {

QImage ArtSheet() {
  const char* names[] = {
#define MI_SHOT_FIELD(field, name, w, h) name,
#define MI_SHOT_NAMED(name, w, h) name,
#define MI_SHOT_CURSOR(name, x, y) name,
      MI_ART_BUNDLE_IMAGES(MI_SHOT_FIELD) MI_ART_NAMED_IMAGES(MI_SHOT_NAMED) MI_ART_CURSOR_IMAGES(MI_SHOT_CURSOR)};
  constexpr int kCell = 40;
  constexpr int kColumns = 16;
  const int count = static_cast<int>(sizeof names / sizeof names[0]);
  QImage sheet(kColumns * kCell, ((count + kColumns - 1) / kColumns) * kCell, QImage::Format_RGB32);
  sheet.fill(QColor(225, 225, 225));
  QPainter painter(&sheet);
  for (int i = 0; i < count; ++i) {
    const QImage image = MIImageController::imageNamed(names[i]);
    const int x = (i % kColumns) * kCell, y = (i / kColumns) * kCell;
    painter.drawImage(QPoint(x + (kCell - image.width()) / 2, y + (kCell - image.height()) / 2), image);
  }
  return sheet;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  QDir().mkpath(folder);

  MIMainScrollView view;
  view.resize(900, 420);
  view.show();
  QApplication::processEvents();
  MITopLevelContainerRep* timeline = view.timelineView();
  const MIPixelRect visible = timeline->visiblePixelRect();
  timeline->setLeftLocatorPosition(timeline->pixelToVostTime(visible.x + 5.0));
  timeline->setRightLocatorPosition(timeline->pixelToVostTime(visible.maxX() - 5.0));
  timeline->setCurrentPlayBarPosition(timeline->pixelToVostTime(visible.x + 0.4 * visible.width));
  QApplication::processEvents();

  const QString timelinePath = folder + QStringLiteral("/timeline-empty.png");
  const QString artPath = folder + QStringLiteral("/image-store.png");
  if (!view.grab().save(timelinePath) || !ArtSheet().save(artPath)) {
    std::fprintf(stderr, "cannot write the screenshots to %s\n", qPrintable(folder));
    return 1;
  }
  std::printf("%s\n%s\n", qPrintable(timelinePath), qPrintable(artPath));
  return 0;
}
