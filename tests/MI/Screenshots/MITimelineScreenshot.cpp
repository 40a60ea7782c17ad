// Writes pictures of the timeline to look at: an empty timeline with its ruler, the play bar
// and both locators 5 pixels inside the visible edges, the zoom sliders at their defaults;
// a sheet of every picture of the image store; and a small document (timeline.png): a
// container holding a stereo and a mono clip of a 1 kHz tone with fades, a collapsed
// container, a selected, a muted and a solo clip, two markers, both locators and the play
// bar.
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>
#include <QPainter>
#include <QPixmap>

#include <cmath>
#include <cstdio>
#include <numbers>

#include "Source/MI/Timeline/MIArtNames.h"
#include "Source/MI/Timeline/MIImageController.h"
#include "Source/MI/Timeline/MIMainScrollView.h"
#include "Source/MI/Timeline/MIRuler.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "tests/support/MISilentTimelineHost.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/Vost/TVostContainer.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "Source/Vost/_ME/MEAudioClip.h"
#include "tests/support/MIAudioClipSupport.h"
#include "tests/support/MIPortFakes.h"
#include "tests/support/TestFolder.h"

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

// The window side of the document's timeline: it only holds the selection.
class SelectionHost : public mi_test::SilentTimelineHost {
public:
  const MIWSSelection* selection() const override { return fSelection.get(); }
  VostObjCPtr<MIWSSelection> fSelection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
};

constexpr uint32_t kRate = 44100;

// A 1 kHz tone (the second channel softer) that fades in over its first second and out
// over its last one and a half.
float Tone(long long frame, long channel, long long frames) {
  const double t = static_cast<double>(frame) / kRate;
  const double end = static_cast<double>(frames - frame) / kRate;
  const double envelope = std::min({1.0, t / 1.0, end / 1.5});
  const double amplitude = channel == 0 ? 0.8 : 0.5;
  return static_cast<float>(amplitude * envelope * std::sin(2.0 * std::numbers::pi * 1000.0 * t));
}

struct Fixture {
  Fixture() : folder("strovane-screenshot"), doc(kRate, folder.Path().c_str()) {
    VostRegisterDocumentModelClasses();
    TVostWSObj* rootWS = doc.GetTLC();
    rootWS->_SetLength(kRate * 30);
    root = VostObjCPtr<MIObject>::Adopt(new MIObject(rootWS));
    port.fVostDoc = &doc;
    port.fTLC = root.get();
    root->setDivirizDoc(&port);
    root->setHeight(1000);
  }

  MIObject* Adopt(TVostWSObj* ws, MIObject* parent, double start, MIVPos vpos, MIVPos height) {
    ws->_SetPos(TVostWSObjPos{parent->WSObject(), 0, static_cast<VostTime>(start * kRate), vpos});
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
    object->setDivirizDoc(&port);
    object->setVerticalPos(vpos);
    object->setHeight(height);
    parent->addChild(object.get());
    return object.get();
  }

  MIObject* Group(const char* name, MIObject* parent, double start, double seconds, MIVPos vpos, MIVPos height) {
    auto* ws = new TVostContainer(name, &doc);
    ws->_SetLength(static_cast<VostTime>(seconds * kRate));
    return Adopt(ws, parent, start, vpos, height);
  }

  MIObject* Clip(const char* name, MIObject* parent, double start, double seconds, long channels, MIVPos vpos,
                 MIVPos height) {
    const long long frames = static_cast<long long>(seconds * kRate);
    MEAudioClipData* data =
        mi_test::NewAudioClipData(doc, frames, channels, [frames](long long f, long c) { return Tone(f, c, frames); });
    auto* ws = new MEAudioClip(&doc, data);
    data->Release(nullptr);
    ws->SetNameCopy(name);
    return Adopt(ws, parent, start, vpos, height);
  }

  TestFolder folder;
  TVostDoc doc;
  mi_test::FakeDocument port;
  VostObjCPtr<MIObject> root;
};

QImage FixtureTimeline() {
  Fixture f;
  MIObject* tones = f.Group("Tones", f.root.get(), 0.25, 6.0, 520, 300);
  f.Clip("Stereo tone", tones, 0.5, 4.0, 2, 150, 110);
  f.Clip("Mono tone", tones, 1.5, 4.0, 1, 20, 90);
  MIObject* collapsed = f.Group("Collapsed group", f.root.get(), 7.0, 4.0, 860, 100);
  collapsed->setCollapsed(true);
  MIObject* selected = f.Clip("Selected clip", f.root.get(), 7.0, 3.0, 2, 700, 100);
  MIObject* muted = f.Clip("Muted clip", f.root.get(), 7.0, 3.0, 1, 560, 80);
  muted->setMuted(true);
  MIObject* solo = f.Clip("Solo clip", f.root.get(), 1.0, 3.0, 1, 380, 80);
  // A video solo frames the clip without muting the sound of the others, so that each
  // state shows on its own.
  f.doc.SetVideoSoloObject(solo->WSObject());

  SelectionHost host;
  MIMainScrollView view;
  view.setHost(&host);
  view.resize(1280, 1024);
  view.show();
  QApplication::processEvents();
  MITopLevelContainerRep* timeline = view.timelineView();
  timeline->setZoomIndexes(52, kMIDefaultVZoomIndex);  // 512 frames a pixel
  timeline->setTopLevelContainer(f.root.get());
  timeline->scrollPoint({0.0, 1000.0 - timeline->visiblePixelRect().height});
  host.fSelection->addObject(selected, timeline->viewId());
  if (MIRepPort* rep = selected->findRepresentationInTLC(timeline))
    rep->setSelected(true);
  view.ruler()->setMarkers({2 * kRate, 9 * kRate});
  timeline->setLeftLocatorPosition(kRate / 2);
  timeline->setRightLocatorPosition(kRate * 21 / 2);
  timeline->setCurrentPlayBarPosition(kRate * 33 / 10);
  QApplication::processEvents();
  QImage shot = view.grab().toImage();
  host.fSelection->clear();
  return shot;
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
  const QString documentPath = folder + QStringLiteral("/timeline.png");
  if (!view.grab().save(timelinePath) || !ArtSheet().save(artPath) || !FixtureTimeline().save(documentPath)) {
    std::fprintf(stderr, "cannot write the screenshots to %s\n", qPrintable(folder));
    return 1;
  }
  std::printf("%s\n%s\n%s\n", qPrintable(timelinePath), qPrintable(artPath), qPrintable(documentPath));
  return 0;
}
