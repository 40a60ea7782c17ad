// Writes a picture to look at (kinds.png): an audio processor, a video clip with its strip of
// thumbnails from a two-second FFmpeg test-source movie, a keyed text clip with coloured
// text, a video effect and a transition, each bright, selected and muted (rows from the top).
#include <QApplication>
#include <QDir>
#include <QFont>
#include <QImage>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>

#include "Source/MI/Model/MIObject.h"
#include "Source/MI/Model/MIWSSelection.h"
#include "Source/MI/Shell/MIMainThreadBridge.h"
#include "Source/MI/Timeline/MIClipRep.h"
#include "Source/MI/Timeline/MIMainScrollView.h"
#include "Source/MI/Timeline/MIThumbnailService.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "tests/support/MISilentTimelineHost.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/TVostTextClip.h"
#include "Source/Vost/VostDocumentModelClasses.h"
#include "tests/VostVideo/VostVideoTestSupport.h"
#include "tests/support/MIPortFakes.h"
#include "tests/support/TestFolder.h"

namespace {

using vost_video_test::kRate;

// Carries nothing but the type given as template argument, for kinds that are shown here without
// their real engine class. It starts with no parent, which Fixture::Adopt relies on to place it.
template <VostWSObjType kType>
class StandIn : public TVostWSObj {
public:
  StandIn(const char* name, TVostDoc* doc) : TVostWSObj(name, doc, nullptr) {}
  VostWSObjType GetType() const override { return kType; }
};

class SelectionHost : public mi_test::SilentTimelineHost {
public:
  const MIWSSelection* selection() const override { return fSelection.get(); }
  VostObjCPtr<MIWSSelection> fSelection = VostObjCPtr<MIWSSelection>::Adopt(new MIWSSelection);
};

// Holds the engine tree (fTLC and its children) and, beside it, one MIObject for each engine
// object. The engine objects belong to the tree; the MIObjects are kept by reference in root and
// objects.
struct Fixture {
  Fixture() {
    VostRegisterDocumentModelClasses();
    std::filesystem::create_directory(project);
    fTLC._SetLength(kRate * 20);
    movie = std::make_unique<TVostMasterMovie>(&document, 3);
    root = VostObjCPtr<MIObject>::Adopt(new MIObject(&fTLC));
    port.fVostDoc = &doc;
    port.fTLC = root.get();
    root->setDivirizDoc(&port);
    root->setHeight(1000);
  }
  // The MIObjects go first because they point at engine objects, then the movie, while the
  // document it was made with still exists. The loop ends because deleting a child also takes it
  // out of fTLC.
  ~Fixture() {
    objects.clear();
    root.reset();
    movie.reset();
    while (fTLC.GetChildrenCount() > 0)
      delete fTLC.GetChild(0);
  }

  // A clip built with a position already has a parent and keeps its place, so start counts only
  // for objects without one. Zero seconds leaves the length the object already has. The returned
  // pointer stays valid as long as the fixture, which holds a reference in objects.
  MIObject* Adopt(TVostWSObj* ws, double start, MIVPos vpos, double seconds) {
    if (ws->GetParent() == nullptr)
      ws->_SetPos(TVostWSObjPos{&fTLC, 0, static_cast<VostTime>(start * kRate), vpos});
    if (seconds > 0)
      ws->_SetLength(static_cast<VostTime>(seconds * kRate));
    auto object = VostObjCPtr<MIObject>::Adopt(new MIObject(ws));
    object->setDivirizDoc(&port);
    object->setVerticalPos(vpos);
    object->setHeight(100);
    root->addChild(object.get());
    objects.push_back(object);
    return object.get();
  }

  // The order of the members matters: project needs folder, fTLC needs doc, and document needs all
  // three. Destruction runs backwards, so the folder goes last.
  TestFolder folder{"kinds-screenshot"};
  std::string project = folder.Path() + "/project";
  TVostDoc doc{kRate};
  TVostTLC fTLC{"tlc", &doc};
  vost_video_test::TestVideoDocument document{&doc, &fTLC, project};
  std::unique_ptr<TVostMasterMovie> movie;
  mi_test::FakeDocument port;
  VostObjCPtr<MIObject> root;
  std::vector<VostObjCPtr<MIObject>> objects;
};

QImage KindsTimeline(const std::string& moviePath) {
  Fixture f;
  // The service refers to the bridge, so the bridge is declared first and outlives it.
  MIMainThreadBridge bridge;
  MIThumbnailService thumbnails(bridge);
  SelectionHost host;
  std::vector<MIObject*> selected;
  // Vertical positions grow upwards, so 850 is the top row. Objects are 100 high, which leaves 50
  // between rows.
  const MIVPos rows[] = {850, 700, 550};
  for (int row = 0; row < 3; ++row) {
    const MIVPos v = rows[row];
    std::vector<MIObject*> made;
    // The start times keep the kinds apart: this one ends at 0.05 + 0.6 = 0.65 s, before the movie
    // at 0.75, whose two seconds end at 2.75, before the text at 2.85.
    made.push_back(f.Adopt(new StandIn<VostWSObjType::kAudioProcessor>("Processor", &f.doc), 0.05, v, 0.6));
    VostErr err;
    TVostWSObjPos pos{&f.fTLC, 0, static_cast<VostTime>(0.75 * kRate), v};
    made.push_back(f.Adopt(new TVideoClip("testsrc", moviePath, &f.document, nullptr, &err, pos), 0.75, v, 0));
    VostStyledText styled{"Strovane\ntitle text in colour",
                          {{9, "DejaVu Sans", 14, {0.9f, 0.1f, 0.1f, 1}, {}}, {24, "DejaVu Sans", 12, {0.1f, 0.2f, 0.8f, 1}, {}}}};
    TVostWSObjPos textPos{&f.fTLC, 0, static_cast<VostTime>(2.85 * kRate), v};
    made.push_back(f.Adopt(new TVostTextClip(styled, "Title", &f.doc, textPos, 1.0), 2.85, v, 0));
    made.push_back(f.Adopt(new StandIn<VostWSObjType::kVideoEffect>("Video effect", &f.doc), 3.95, v, 0.6));
    made.push_back(f.Adopt(new StandIn<VostWSObjType::kTransition>("Transition", &f.doc), 4.65, v, 0.3));
    // Only remembered here: the objects have no representation in the timeline until
    // setTopLevelContainer runs below.
    if (row == 1)
      selected = made;
    if (row == 2)
      for (MIObject* object : made)
        object->setMuted(true);
  }

  MIMainScrollView view;
  view.setHost(&host);
  view.resize(1600, 560);
  view.show();
  QApplication::processEvents();
  MITopLevelContainerRep* timeline = view.timelineView();
  // About 160 frames a pixel: the movie's two seconds show several pictures.
  uint32_t zoom = 0;
  while (zoom < 82 && MIFramesPerPixel(zoom) > 160.0)
    ++zoom;
  timeline->setZoomIndexes(zoom, kMIDefaultVZoomIndex);
  timeline->setTopLevelContainer(f.root.get());
  // Puts the root's upper edge, 1000, at the top of the view: with 500 visible pixels it scrolls
  // to 500 and shows 500 to 1000.
  timeline->scrollPoint({0.0, 1000.0 - timeline->visiblePixelRect().height});
  for (MIObject* object : selected) {
    // The host's selection and the representation's own flag are separate, so both are set.
    host.fSelection->addObject(object, timeline->viewId());
    if (MIRepPort* rep = object->findRepresentationInTLC(timeline))
      rep->setSelected(true);
  }
  // The strips fill in one picture per request.
  for (int turn = 0; turn < 200; ++turn) {
    // Painting asks for missing pictures, and waiting lets the service finish them. What is
    // finished after this turn's delivery can be delivered in the next turn, and a later repaint
    // draws it.
    timeline->viewport()->repaint();
    bridge.deliverPending();
    thumbnails.waitUntilIdle();
    QApplication::processEvents();
  }
  QImage shot = view.grab().toImage();
  // Emptied after the grab, while the view and the selected objects still exist.
  host.fSelection->clear();
  return shot;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setFont(QFont(QStringLiteral("DejaVu Sans"), 9));
  const QString folder = argc > 1 ? QString::fromLocal8Bit(argv[1]) : QStringLiteral(".");
  QDir().mkpath(folder);
  // Lives until main returns, so the movie file is there for as long as the clips may read it.
  TestFolder sources("kinds-screenshot-sources");
  const std::string movie = sources.Path() + "/testsrc.mov";
  const std::string command =
      "ffmpeg -nostdin -v error -y -f lavfi -i testsrc=d=2:size=320x240:rate=25 -c:v mjpeg '" + movie + "'";
  // Any non-zero status stops here, whether ffmpeg could not be started or failed to write the
  // movie.
  if (std::system(command.c_str()) != 0) {
    std::fprintf(stderr, "cannot make the test-source movie with ffmpeg\n");
    return 1;
  }
  const QString path = folder + QStringLiteral("/kinds.png");
  if (!KindsTimeline(movie).save(path)) {
    std::fprintf(stderr, "cannot write %s\n", qPrintable(path));
    return 1;
  }
  std::printf("%s\n", qPrintable(path));
  return 0;
}
