// The document model: a new model's defaults, markers, the package folder of a new
// document, and its archive record (no undo history is ever read back).

#include "Source/MI/Model/MIDocumentModel.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "MIModelTestSupport.h"
#include "Platform/Movie/MovieTestSupport.h"
#include "Source/MI/_Commands/MICommand.h"
#include "Source/Vost/TVideoClip.h"
#include "Source/Vost/TVideoXFadeEffect.h"
#include "Source/Vost/TVostDocVideoDocument.h"
#include "Source/Vost/TVostMasterMovie.h"
#include "Source/Vost/TVostMasterMovieParts.h"
#include "Source/Vost/TVostMediaEngine.h"
#include "support/MIUndoRoundTrip.h"
#include "support/TestFolder.h"

using namespace mi_test;

namespace {

class MIDocumentModelTest : public vost_test::EngineFixture {
protected:
  MIDocumentModelTest() { MIRegisterModelClasses(); }

  // A model over a new document root with a small interface tree mirroring its own. The
  // document lives in the folder it is read back in, as a saved document does: one without
  // a project folder is read into one and gains the background track that needs it.
  VostObjCPtr<MIDocumentModel> NewModel() {
    auto* doc = new TVostDoc(vost_test::kRate, fFolder.Path().c_str());
    auto model = VostObjCPtr<MIDocumentModel>::Adopt(new MIDocumentModel(doc));
    auto root = VostObjCPtr<MIObject>::Adopt(new MIObject(doc->GetTLC()));
    model->setTopLevelContainer(root.get());
    auto* groupWS = new TVostContainer("group", doc);
    groupWS->_SetPos(TVostWSObjPos{doc->GetTLC(), 0, 1000, 40});
    auto group = VostObjCPtr<MIObject>::Adopt(new MIObject(groupWS));
    group->setVerticalPos(40);
    root->addChild(group.get());
    auto* clipWS = new TVostContainer("clip", doc);
    clipWS->_SetPos(TVostWSObjPos{groupWS, 0, 0, 0});
    auto clip = VostObjCPtr<MIObject>::Adopt(new MIObject(clipWS));
    clip->setLocked(true);
    group->addChild(clip.get());
    return model;
  }

  // Read as a document in `folder` (the model's own folder when empty) is.
  VostObjCPtr<MIDocumentModel> Read(std::vector<uint8_t> bytes, std::string* reason, std::string folder = {}) {
    bytes.push_back(0);
    VostMemArchiveHandler handler(bytes.data(), bytes.size(), false);
    handler.SetFolderPath(folder.empty() ? fFolder.Path() : folder);
    auto root = handler.ReadArchiveWithObjCHead(nullptr, nullptr, "MIDocumentModel");
    *reason = handler.GetFailureReason();
    return VostObjCPtr<MIDocumentModel>::Retain(dynamic_cast<MIDocumentModel*>(root.get()));
  }

  TestFolder fFolder{"mi-model"};
};

TEST_F(MIDocumentModelTest, ANewModelStartsEmptyInFourFourAt120) {
  const auto model = VostObjCPtr<MIDocumentModel>::Adopt(new MIDocumentModel(new TVostDoc(vost_test::kRate)));
  EXPECT_TRUE(model->undoStack().empty());
  EXPECT_TRUE(model->redoStack().empty());
  EXPECT_EQ(model->getMarkerCount(), 0);
  EXPECT_TRUE(model->outtaHierarchyTransitionsPool().empty());
  EXPECT_EQ(model->signatureNumerator(), 4);
  EXPECT_EQ(model->signatureDenominator(), 4);
  EXPECT_EQ(model->tempo(), 120);
}

TEST_F(MIDocumentModelTest, MarkersKeepTheOrderTheyWereAddedIn) {
  const auto model = VostObjCPtr<MIDocumentModel>::Adopt(new MIDocumentModel);
  EXPECT_EQ(model->addMarkerAtTime(100), 0);
  EXPECT_EQ(model->addMarkerAtTime(50), 1);
  EXPECT_EQ(model->addMarkerAtTime(100), 2);
  EXPECT_EQ(model->getMarker(1), 50);
  model->moveMarker(1, 75);
  model->removeMarker(0);
  model->removeMarker(7);  // no such marker: nothing
  ASSERT_EQ(model->getMarkerCount(), 2);
  EXPECT_EQ(model->getMarker(0), 75);
  EXPECT_EQ(model->getMarker(1), 100);
}

TEST_F(MIDocumentModelTest, ANewDocumentNeedsAFreshPackageFolder) {
  std::string package;
  const auto model = MIDocumentModel::initWithDocument(nullptr, fFolder.File("Song"), 0, &package);
  ASSERT_NE(model.get(), nullptr);
  EXPECT_EQ(package, fFolder.File("Song.ZOK"));
  EXPECT_TRUE(std::filesystem::is_directory(package));
  EXPECT_NE(model->vostDocument(), nullptr);
  // The same name again: the folder exists, so no model is made.
  EXPECT_EQ(MIDocumentModel::initWithDocument(nullptr, fFolder.File("Song"), 0).get(), nullptr);
}

TEST_F(MIDocumentModelTest, TheRecordReadsBackAndWritesTheSameBytes) {
  auto model = NewModel();
  model->addMarkerAtTime(4800);
  model->addMarkerAtTime(-3);
  model->setSignatureNumerator(7);
  model->setSignatureDenominator(8);
  model->setTempo(93);
  const std::vector<uint8_t> first = InterfaceTreeBytes(model.get());
  std::string reason;
  auto read = Read(first, &reason);
  ASSERT_NE(read.get(), nullptr) << reason;
  EXPECT_EQ(read->getMarkerCount(), 2);
  EXPECT_EQ(read->getMarker(1), -3);
  EXPECT_EQ(read->tempo(), 93);
  EXPECT_EQ(read->signatureDenominator(), 8);
  ASSERT_NE(read->topLevelContainer(), nullptr);
  EXPECT_EQ(read->topLevelContainer()->WSObject(), read->vostDocument()->GetTLC());
  ASSERT_EQ(read->topLevelContainer()->getChildren().size(), 1u);
  MIObject* group = read->topLevelContainer()->getChildren()[0].get();
  EXPECT_EQ(group->getVerticalPos(), 40);
  EXPECT_TRUE(group->getChildren()[0]->isLocked());
  EXPECT_EQ(group->getChildren()[0]->lockedToTime(), 1000);
  // Written again, the document, both trees and the model's values give the same bytes.
  const std::vector<uint8_t> second = InterfaceTreeBytes(read.get());
  EXPECT_TRUE(second == first) << FirstDifference(first, second);
}

// Writes the undo stack it is given in the place of the nil record, as a crafted or older
// file might hold one.
class ModelWithHistory : public MIDocumentModel {
public:
  using MIDocumentModel::MIDocumentModel;
  bool writeToArchive(VostArchiveHandler* handler) const override {
    // The same record with a command list where the undo stack goes.
    auto history = VostObjCPtr<VostObjCMutableArray>::Adopt(new VostObjCMutableArray);
    auto command = VostObjCPtr<MICommand>::Adopt(new MICommand);
    history->addObject(command.get());
    fHistory = history;
    fCommand = command;
    const long four = 4;
    const long tempo = 120;
    const long zero = 0;
    return handler->WriteCPPObject(vostDocument()) && handler->WriteObjCObject(topLevelContainer()) &&
           handler->WriteObjCObject(history.get()) && handler->WriteObjCObject(history.get()) &&
           handler->WriteObjCObject(nullptr) && handler->WriteObjCObject(nullptr) && handler->WriteObjCObject(nullptr) &&
           handler->WriteObjCObject(nullptr) && handler->WriteSInt32(four) && handler->WriteSInt32(four) &&
           handler->WriteSInt32(tempo) && handler->WriteSInt32(zero) && handler->WriteSInt32(zero);
  }
  mutable VostObjCPtr<VostObjCMutableArray> fHistory;
  mutable VostObjCPtr<MICommand> fCommand;
};

TEST_F(MIDocumentModelTest, UndoHistoryInAFileIsDroppedAndNeverRun) {
  auto* doc = new TVostDoc(vost_test::kRate);
  auto model = VostObjCPtr<ModelWithHistory>::Adopt(new ModelWithHistory(doc));
  auto root = VostObjCPtr<MIObject>::Adopt(new MIObject(doc->GetTLC()));
  model->setTopLevelContainer(root.get());
  const std::vector<uint8_t> bytes = InterfaceTreeBytes(model.get());
  const long commandsBefore = MICommand::LiveCount();
  std::string reason;
  auto read = Read(bytes, &reason);
  ASSERT_NE(read.get(), nullptr) << reason;
  EXPECT_TRUE(read->undoStack().empty());
  EXPECT_TRUE(read->redoStack().empty());
  EXPECT_EQ(MICommand::LiveCount(), commandsBefore);
}

// Every cut of a model file fails cleanly, including those after a document record that
// read and opened completely: the read objects are deleted once, by whoever holds them.
TEST_F(MIDocumentModelTest, AModelFileCutAtEveryByteReadsAsNothingWithAReason) {
  std::vector<uint8_t> bytes;
  {
    auto model = NewModel();
    model->addMarkerAtTime(4800);
    bytes = InterfaceTreeBytes(model.get());
  }
  const LiveCounts start;
  const long docs = TVostMediaEngine::GetNbDocs();
  // The document's own record is fuzzed and cut elsewhere: inside it every seventh cut is
  // enough; the interface records at the end are cut at every byte.
  const size_t everyByteFrom = bytes.size() > 2048 ? bytes.size() - 2048 : 0;
  for (size_t cut = 0; cut < bytes.size(); cut += cut < everyByteFrom ? 7 : 1) {
    std::string reason;
    const auto read = Read(std::vector<uint8_t>(bytes.begin(), bytes.begin() + static_cast<long>(cut)), &reason);
    ASSERT_EQ(read.get(), nullptr) << "cut at " << cut;
    ASSERT_FALSE(reason.empty()) << "cut at " << cut;
    ASSERT_EQ(TVostMediaEngine::GetNbDocs(), docs) << "cut at " << cut;
  }
  EXPECT_EQ(LiveCounts(), start);
}

// An interface object whose workspace field names another engine record of the file, as
// a crafted file may: everything else is an ordinary leaf record.
class ObjectNamingAnEngineRecord : public MIObject {
public:
  explicit ObjectNamingAnEngineRecord(const VostArchivable* named) : fNamed(named) {}
  bool writeToArchive(VostArchiveHandler* handler) const override {
    const long zero = 0;
    const long height = 55;
    return handler->WriteObjCObject(parentObject()) && handler->WriteObjCObject(nullptr) &&
           handler->WriteObjCObject(nullptr) && handler->WriteObjCObject(nullptr) && handler->WriteBOOL(0) &&
           handler->WriteObjCObject(nullptr) && handler->WriteBOOL(1) && handler->WriteCPPObject(fNamed) &&
           handler->WriteObjCObject(nullptr) && handler->WriteSInt32(zero) && handler->WriteSInt32(height) &&
           handler->WriteSInt32(zero) && handler->WriteBOOL(0) && handler->WriteObjCObject(nullptr) &&
           handler->WriteBOOL(0);
  }

private:
  const VostArchivable* fNamed;
};

// The pieces of the working movie are records of the document. When the movie file is not
// beside the archive, opening the document lays the movie out anew and deletes the pieces
// it read; a later interface record naming one of them must end the read, not reach freed
// memory (AddressSanitizer shows the difference). With the movie file beside it, the read
// pieces are kept and the record fails because they are no workspace objects.
TEST_F(MIDocumentModelTest, AnInterfaceRecordNamingAPieceOfTheWorkingMovieFailsTheRead) {
  enum class Piece { kChunk, kLayer, kOriginalTrack };
  const struct {
    Piece piece;
    const char* what;
  } pieces[] = {{Piece::kChunk, "chunk"}, {Piece::kLayer, "layer"}, {Piece::kOriginalTrack, "original track"}};
  for (const auto& p : pieces) {
    for (const bool movieFileBeside : {true, false}) {
      SCOPED_TRACE(testing::Message() << p.what << (movieFileBeside ? ", movie file beside" : ", movie file missing"));
      std::vector<uint8_t> bytes;
      {
        auto model = NewModel();
        const TVostMasterMovie* movie = model->vostDocument()->GetMasterMovie();
        ASSERT_NE(movie, nullptr);
        ASSERT_GT(movie->GetChunkCount(), 0);
        const VostArchivable* named = movie->GetOriginalTrack();
        if (p.piece == Piece::kChunk)
          named = movie->GetChunk(0);
        else if (p.piece == Piece::kLayer)
          named = movie->GetChunk(0)->GetRoot();
        ASSERT_NE(named, nullptr);
        auto odd = VostObjCPtr<ObjectNamingAnEngineRecord>::Adopt(new ObjectNamingAnEngineRecord(named));
        model->topLevelContainer()->addChild(odd.get());
        bytes = InterfaceTreeBytes(model.get());
      }
      const TestFolder elsewhere{"mi-model-moved"};
      const LiveCounts start;
      const long docs = TVostMediaEngine::GetNbDocs();
      std::string reason;
      EXPECT_EQ(Read(bytes, &reason, movieFileBeside ? std::string() : elsewhere.Path()).get(), nullptr);
      EXPECT_NE(reason.find(movieFileBeside ? "not a workspace object" : "never read"), std::string::npos) << reason;
      EXPECT_EQ(LiveCounts(), start);
      EXPECT_EQ(TVostMediaEngine::GetNbDocs(), docs);
    }
  }
}

// The interface tree of a file must mirror the document's own tree. An interface object
// whose workspace object is outside it is written as a record of its own, which nothing
// would own after reading (LeakSanitizer shows the difference); a root mirroring something
// else than the top-level container would leave commands working on the wrong tree.
TEST_F(MIDocumentModelTest, AnInterfaceTreeThatDoesNotMirrorTheDocumentsFailsTheRead) {
  for (const bool strayChild : {true, false}) {
    SCOPED_TRACE(strayChild ? "a child mirroring an object outside the tree" : "a root mirroring a group");
    std::vector<uint8_t> bytes;
    {
      // Goes after the model, which holds its interface object until then.
      const auto strayWS = std::make_unique<TVostContainer>("stray");
      auto model = NewModel();
      auto stray = VostObjCPtr<MIObject>::Adopt(new MIObject(strayWS.get()));
      MIObject* group = model->topLevelContainer()->getChildren()[0].get();
      if (strayChild)
        group->addChild(stray.get());
      else
        model->setTopLevelContainer(group);
      bytes = InterfaceTreeBytes(model.get());
    }
    const LiveCounts start;
    const long docs = TVostMediaEngine::GetNbDocs();
    std::string reason;
    EXPECT_EQ(Read(bytes, &reason).get(), nullptr);
    EXPECT_NE(reason.find(strayChild ? "outside the document's tree" : "top-level container"), std::string::npos)
        << reason;
    EXPECT_EQ(LiveCounts(), start);
    EXPECT_EQ(TVostMediaEngine::GetNbDocs(), docs);
  }
}

// Opening a document drops a transition between clips that do not overlap and remembers its
// effect in place of what the document remembered for that pair: the remembered record read
// with the document is deleted while the file is still being read. A later interface record
// naming it must end the read, not reach freed memory (AddressSanitizer shows the difference).
TEST_F(MIDocumentModelTest, AnInterfaceRecordNamingARememberedTransitionReplacedOnOpeningFailsTheRead) {
  const std::string source = fFolder.File("colours.mov");
  ASSERT_TRUE(WriteColourMovie(source, 50, 64, 48, 25, 1));
  constexpr VostTime kFrame = vost_test::kRate / 25;
  std::vector<uint8_t> bytes;
  {
    auto model = NewModel();
    TVostDoc* doc = model->vostDocument();
    VostErr err;
    TVostWSObjPos bPos{doc->GetTLC(), 0, 0, 0};
    auto* b = new TVideoClip("b", source, doc->GetVideoDocument(), nullptr, &err, bPos);
    TVostWSObjPos cPos{doc->GetTLC(), 0, 100 * kFrame, 1};
    auto* c = new TVideoClip("c", source, doc->GetVideoDocument(), nullptr, &err, cPos);
    ASSERT_NE(doc->GetTLC()->GetTransitionFor(b, c), nullptr);
    QTAtomContainer effect = nullptr;
    ASSERT_EQ(QTNewAtomContainer(&effect), kQTNoErr);
    auto* remembered = new TVideoXFadeEffectDesc(b, c, effect, 2, false);
    QTDisposeAtomContainer(effect);
    doc->AddToOldTransitionsDesc(remembered);
    auto odd = VostObjCPtr<ObjectNamingAnEngineRecord>::Adopt(new ObjectNamingAnEngineRecord(remembered));
    model->topLevelContainer()->addChild(odd.get());
    bytes = InterfaceTreeBytes(model.get());
  }
  const LiveCounts start;
  const long docs = TVostMediaEngine::GetNbDocs();
  std::string reason;
  EXPECT_EQ(Read(bytes, &reason).get(), nullptr);
  EXPECT_NE(reason.find("never read"), std::string::npos) << reason;
  EXPECT_EQ(LiveCounts(), start);
  EXPECT_EQ(TVostMediaEngine::GetNbDocs(), docs);
}

}  // namespace
