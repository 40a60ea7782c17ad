// The text-clip editor as a real dialog on the offscreen platform: its duration fields, its
// buttons, keys and alignment rules, the geometry of scrolling previews, the RTF its text
// travels in (written, read back, hand-written, or not RTF at all), the order in which a
// clip's texts are loaded, the modal edit of a clip, and previews that are cancelled or
// fail without touching the user's clipboard.

#include "Source/MI/Dialogs/MITextClipEditor.h"

#include <QClipboard>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>
#include <QTextBlock>
#include <QTextCursor>

#include <memory>
#include <string>

#include "App/QtWidgetTestSupport.h"
#include "Source/Vost/Archive/VostCocoaValues.h"
#include "Source/Vost/TVostDoc.h"
#include "Source/Vost/TVostTLC.h"
#include "Source/Vost/TVostTextClip.h"
#include "Source/Vost/VostRTFReader.h"
#include "Source/Vost/VostRTFWriter.h"
#include "Zz/MIScriptedProgressPresenter.h"
#include "support/MIPortFakes.h"
#include "support/TestFolder.h"

namespace {

// Document time units per second: the tests turn seconds into expected times by multiplying with
// it, so 62.5 s is 3,000,000 units.
constexpr uint32_t kEditorRate = 48000;

// GoogleTest builds a new instance for each test, so the clips one test adds to fDoc are not there
// in the next.
class MITextClipEditorTest : public QtWidgetTest {
protected:
  MITextClipEditorTest() : fDoc(kEditorRate, fFolder.Path().c_str()) {}

  template <class T>
  T* Child(MITextController& editor, const char* name) {
    // EXPECT rather than ASSERT, because ASSERT returns without a value and cannot be used in a
    // function that returns a pointer. A wrong name is reported together with the name, and the
    // null pointer still goes back to the caller.
    T* child = editor.findChild<T*>(QString::fromLatin1(name));
    EXPECT_NE(child, nullptr) << name;
    return child;
  }
  // A clip at the document's zero position with the given parameters; the document's tree owns it.
  TVostTextClip* NewClip(TextParams params) {
    // A zero duration means the test does not care, and becomes 5 s (240,000 units). The
    // parameters are taken by value, so the caller's struct keeps its zero and can be used again.
    if (params.duration == 0)
      params.duration = 5 * kEditorRate;
    return new TVostTextClip("", &fDoc, fDoc.GetZeroPos(), params);
  }
  // Copies by iterators rather than as a C string, so zero bytes inside the string are kept and no
  // terminator is added.
  static VostObjCPtr<VostObjCData> Bytes(const std::string& s) {
    return VostObjCPtr<VostObjCData>::Adopt(new VostObjCData(std::vector<uint8_t>(s.begin(), s.end())));
  }
  // Two paragraphs in two styles, centred.
  static void WriteStyledText(MITextController& editor) {
    // Writing through a cursor on the document gives each insertion exactly the format passed with
    // it, whatever the editor's current typing format is.
    QTextCursor cursor(editor.textView()->document());
    QTextCharFormat title;
    title.setFontFamilies(QStringList{"DejaVu Serif"});
    title.setFontPointSize(36);
    title.setFontWeight(QFont::Bold);
    title.setForeground(QColor(255, 0, 0));
    cursor.insertText("Opening night", title);
    QTextCharFormat credit;
    credit.setFontFamilies(QStringList{"DejaVu Sans"});
    credit.setFontPointSize(18);
    credit.setFontItalic(true);
    credit.setForeground(QColor(0, 0, 255));
    // Starts the second paragraph, which shows up as the newline between the two texts when the
    // clip's plain text is read.
    cursor.insertBlock(QTextBlockFormat(), credit);
    cursor.insertText("a film by nobody", credit);
    // Comes after both paragraphs exist; the test that reads the text back expects each run to be
    // centred.
    editor.setHAlignment(1);
  }

  // Must stay declared before fDoc: members are initialised in this order, and the constructor
  // hands this folder's path to the document. Destruction runs the other way, so the document goes
  // before its folder.
  TestFolder fFolder{"mi-text-editor"};
  TVostDoc fDoc;
  mi_test::AlertRecorder fAlerts;
};

TEST_F(MITextClipEditorTest, DurationsShowInMinutesSecondsAndTenthsAndBecomeDocumentTime) {
  int m = 0, s = 0, t = 0;
  MITextController::secondsToMinSecTenthSec(62.5f, &m, &s, &t);
  EXPECT_EQ((std::array<int, 3>{m, s, t}), (std::array<int, 3>{1, 2, 5}));
  // Float error does not eat a tenth.
  MITextController::secondsToMinSecTenthSec(62.3f, &m, &s, &t);
  // The nearest float to 62.3 is about 62.299999, so cutting it off after one decimal would show 2
  // tenths instead of 3.
  EXPECT_EQ((std::array<int, 3>{m, s, t}), (std::array<int, 3>{1, 2, 3}));
  MITextController::secondsToMinSecTenthSec(-4.0f, &m, &s, &t);
  // A negative duration becomes zero in all three fields rather than a minus sign in one of them.
  EXPECT_EQ((std::array<int, 3>{m, s, t}), (std::array<int, 3>{0, 0, 0}));

  MITextController editor(&fDoc);
  Child<QSpinBox>(editor, "minutes")->setValue(1);
  Child<QSpinBox>(editor, "seconds")->setValue(2);
  Child<QSpinBox>(editor, "tenths")->setValue(5);
  EXPECT_FLOAT_EQ(editor.minSecTenthSecToSeconds(), 62.5f);
  EXPECT_EQ(editor.durationInDocumentTime(), static_cast<VostTime>(62.5 * kEditorRate));
  editor.showSeconds(0.3f);
  // showSeconds has to overwrite the 1 min 2.5 s set above, as a minute left over would add 60 s.
  // The added 0.5 makes the cast round, giving 14,400 units even if the product falls just below
  // that.
  EXPECT_EQ(editor.durationInDocumentTime(), static_cast<VostTime>(0.3 * kEditorRate + 0.5));
}

TEST_F(MITextClipEditorTest, OKAndPreviewNeedTextAndADurationCalculateNeedsTextOnly) {
  MITextController editor(&fDoc);
  auto* ok = Child<QPushButton>(editor, "ok");
  auto* preview = Child<QPushButton>(editor, "preview");
  auto* calculate = Child<QPushButton>(editor, "calculate");
  const struct {
    const char* text;
    float seconds;
    bool okAndPreview;
    bool calculate;
  } cases[] = {
      {"", 5.0f, false, false},
      {"Title", 0.0f, false, true},
      {"", 0.0f, false, false},
      {"Title", 0.1f, true, true},
  };
  // One editor runs through all the rows, so the buttons have to go off as well as on: Calculate
  // is on in the second row, off in the third and on again in the last.
  for (const auto& c : cases) {
    editor.textView()->setPlainText(c.text);
    editor.showSeconds(c.seconds);
    EXPECT_EQ(ok->isEnabled(), c.okAndPreview) << c.text << " " << c.seconds;
    EXPECT_EQ(preview->isEnabled(), c.okAndPreview) << c.text << " " << c.seconds;
    EXPECT_EQ(calculate->isEnabled(), c.calculate) << c.text << " " << c.seconds;
  }
  // Calculate: characters times the seconds per character of the preferences.
  editor.textView()->setPlainText("Twenty characters!!!");
  // Zeroing the duration first means that the positive value below, and the enabled OK button, can
  // come only from the click on Calculate.
  editor.showSeconds(0.0f);
  calculate->click();
  // Only the sign is checked, because the exact result depends on a preference that this test does
  // not set.
  EXPECT_GT(editor.minSecTenthSecToSeconds(), 0.0f);
  EXPECT_TRUE(ok->isEnabled());
}

TEST_F(MITextClipEditorTest, EnterPressesOKAndReturnBreaksTheLine) {
  MITextController editor(&fDoc);
  // The window has to be shown before setFocus, since a widget gets keyboard focus only once its
  // window is visible and active.
  editor.show();
  editor.textView()->setFocus();
  QTest::keyClicks(editor.textView(), "one");
  QTest::keyClick(editor.textView(), Qt::Key_Return);
  QTest::keyClicks(editor.textView(), "two");
  EXPECT_EQ(editor.textView()->toPlainText(), QStringLiteral("one\ntwo"));
  EXPECT_FALSE(editor.okClicked());
  // Qt reports the keypad's Enter as Key_Enter with the keypad modifier, a different key from the
  // Key_Return that broke the line above.
  QTest::keyClick(editor.textView(), Qt::Key_Enter, Qt::KeypadModifier);
  EXPECT_TRUE(editor.okClicked());
  EXPECT_EQ(editor.result(), QDialog::Accepted);
  // The key that accepted the dialog must not also reach the text as a second line break.
  EXPECT_EQ(editor.textView()->toPlainText(), QStringLiteral("one\ntwo"));
  // What was typed into a new clip is 12 pt black, whatever the desktop's interface font.
  const VostStyledText typed = editor.styledText();
  // ASSERT stops the test here, because the next checks index the first run.
  ASSERT_FALSE(typed.runs.empty());
  EXPECT_FLOAT_EQ(typed.runs[0].fontSize, 12.0f);
  EXPECT_EQ(typed.runs[0].color, (VostRGBAColor{0, 0, 0, 1}));
}

TEST_F(MITextClipEditorTest, ScrollingChoosesWhichAlignmentsApplyAndSidewaysTextsDoNotWrap) {
  MITextController editor(&fDoc);
  auto* h = Child<QComboBox>(editor, "hAlign");
  auto* v = Child<QComboBox>(editor, "vAlign");
  // An alignment is off along the axis the text moves on: tags 1 and 2 scroll vertically, 3 and 4
  // sideways. Tag 0 leaves both alignments on.
  const struct {
    int tag;
    bool horizontal;
    bool vertical;
    bool wraps;
  } cases[] = {{0, true, true, true}, {1, true, false, true}, {2, true, false, true},
               {3, false, true, false}, {4, false, true, false}};
  for (const auto& c : cases) {
    editor.setScrolling(c.tag);
    EXPECT_EQ(h->isEnabled(), c.horizontal) << c.tag;
    EXPECT_EQ(v->isEnabled(), c.vertical) << c.tag;
    EXPECT_EQ(editor.textView()->lineWrapMode() != QTextEdit::NoWrap, c.wraps) << c.tag;
  }
  // The horizontal items in order: left (-2), centre (1), right (-1).
  for (int index = 0; index < 3; ++index)
    EXPECT_EQ(h->itemData(index).toInt(), (std::array<int, 3>{-2, 1, -1})[index]);
  // The loop ended on tag 4, where horizontal alignment is off, so the right alignment tested next
  // needs tag 0 first.
  editor.setScrolling(0);
  editor.textView()->setPlainText("Centre");
  editor.setHAlignment(-1);
  EXPECT_EQ(editor.textJustify(), -1);
  // The alignment value and the list position differ: -1 is stored, but right is the third item,
  // index 2.
  EXPECT_EQ(h->currentIndex(), 2);
  // The block's alignment is a set of flags, so the test masks one bit instead of comparing the
  // whole value.
  EXPECT_TRUE(editor.textView()->document()->begin().blockFormat().alignment() & Qt::AlignRight);
  // Sideways scrolling lays the text flush left.
  editor.setScrolling(4);
  EXPECT_TRUE(editor.textView()->document()->begin().blockFormat().alignment() & Qt::AlignLeft);
}

TEST_F(MITextClipEditorTest, ScrollFramesPlaceTheTextFromOneEdgeToTheOtherAtFramesZeroHalfAndN) {
  // The count is ceil(seconds × rate - 0.5): 10 × 25 = 250, and ceil(249.5) gives 250.
  EXPECT_EQ(MITextScrollGeometry::FrameCount(10.0, 25.0), 250);
  EXPECT_EQ(MITextScrollGeometry::FrameCount(0.3, 29.97), 9);  // ceil(8.991 - 0.5)
  // 0.01 × 25 = 0.25 and ceil(-0.25) is 0, so a duration under half a frame gives no frames. A
  // caller that divides by the count has to allow for this.
  EXPECT_EQ(MITextScrollGeometry::FrameCount(0.01, 25.0), 0);
  const long n = MITextScrollGeometry::FrameCount(10.0, 25.0);
  const QSize box(720, 540);
  const int textHeight = 100;
  const int widest = 300;
  // vStep = (540 + 100) / 250 = 2.56, hStep = (720 + 300) / 250 = 4.08.
  const struct {
    int tag;
    long frame;
    int edge;  // top for tags 1 and 2, left for 3 and 4
  } cases[] = {
      {1, 0, 540},  {1, n / 2, 220}, {1, n, -100},  // first = 640: from below the picture up
      {2, 0, -100}, {2, n / 2, 220}, {2, n, 540},
      {3, 0, 720},  {3, n / 2, 210}, {3, n, -300},  // first = 1020
      {4, 0, -300}, {4, n / 2, 210}, {4, n, 720},
  };
  // The middle rows use frame 125. Tag 1 has its top at 540 - 125 × 2.56 = 220, and tag 3 its left
  // at 720 - 125 × 4.08 = 210. Tags 2 and 4 count up from -100 and -300 to the same middles. Frame
  // n is a valid position too, the one where the text has just left the picture.
  for (const auto& c : cases) {
    const QRect r = MITextScrollGeometry::BoxAt(c.tag, c.frame, n, box, textHeight, widest);
    if (c.tag <= 2) {
      EXPECT_EQ(r.top(), c.edge) << c.tag << " at " << c.frame;
      EXPECT_EQ(r.height(), textHeight);
    } else {
      EXPECT_EQ(r.left(), c.edge) << c.tag << " at " << c.frame;
      EXPECT_EQ(r.width(), widest);
    }
  }
}

TEST_F(MITextClipEditorTest, TheEditedTextGoesThroughSetTextSpecsAndComesBackWithItsFontsSizesStylesColoursAndAlignment) {
  MITextController editor(&fDoc);
  WriteStyledText(editor);
  editor.showSeconds(4.5f);
  editor.setScrolling(2);
  editor.setVAlignment(2);
  // Taken before anything is stored, this is the reference that the reopened text is compared
  // with, run by run.
  const VostStyledText written = editor.styledText();
  ASSERT_EQ(written.runs.size(), 2u);
  // Weight and slant have no field of their own in a run; they travel as a suffix of the font
  // name, so bold DejaVu Serif becomes "DejaVu Serif-Bold".
  EXPECT_EQ(written.runs[0].fontName, "DejaVu Serif-Bold");
  EXPECT_EQ(written.runs[1].fontName, "DejaVu Sans-Italic");

  // Starts from default parameters and the helper's 5 s, so the scrolling, alignments, text and
  // 4.5 s found below must have been put there by applyTo.
  TVostTextClip* clip = NewClip(TextParams{});
  editor.applyTo(clip);
  const TextParams stored = clip->GetTextSpecs();
  EXPECT_EQ(stored.scrolling, 2);
  EXPECT_EQ(stored.textJustify, 1);
  EXPECT_EQ(stored.verticalTextAlignment, 2);
  // Whole frames of the working movie.
  EXPECT_NEAR(static_cast<double>(stored.duration), 4.5 * kEditorRate, static_cast<double>(fDoc.GetVideoFrameVostDuration()));
  // The pointer is checked before the next line follows it; a clip without plain text would
  // otherwise crash the test.
  ASSERT_TRUE(stored.text);
  EXPECT_EQ(stored.text->text(), "Opening night\na film by nobody");

  // A second editor shares no widgets with the first, so whatever it shows has passed through the
  // clip.
  MITextController reopened(&fDoc);
  reopened.loadClip(clip);
  const VostStyledText read = reopened.styledText();
  // The loop indexes both lists with one counter, so differing run counts must end the test here.
  ASSERT_EQ(read.runs.size(), written.runs.size());
  EXPECT_EQ(read.text, written.text);
  for (size_t i = 0; i < read.runs.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(read.runs[i].fontName, written.runs[i].fontName);
    EXPECT_FLOAT_EQ(read.runs[i].fontSize, written.runs[i].fontSize);
    EXPECT_EQ(read.runs[i].color, written.runs[i].color);
    EXPECT_EQ(read.runs[i].alignment, VostTextAlignment::kCenter);
    EXPECT_EQ(read.runs[i].length, written.runs[i].length);
  }
  EXPECT_EQ(reopened.scrolling(), 2);
  EXPECT_EQ(reopened.verticalAlignment(), 2);
  EXPECT_EQ(reopened.textJustify(), 1);
  // The fields hold whole tenths, so a tolerance of 0.051 lets 4.5 pass but neither 4.4 nor 4.6.
  EXPECT_NEAR(reopened.minSecTenthSecToSeconds(), 4.5f, 0.051f);
}

TEST_F(MITextClipEditorTest, AHandWrittenRTFOfThePlatformsShapeLoadsItsStyleAndBytesThatAreNotRTFLoadAsPlainTextWithANotice) {
  MITextController editor(&fDoc);
  // RTF sizes are in half points, so \fs48 is 24 pt. The colour table opens with an empty default
  // entry, number 0, which makes \cf2 the red one. \qc centres, and the space after \cf2 ends the
  // control word and is not part of "Hello".
  editor.setRTF(
      "{\\rtf1\\ansi\\ansicpg1252\\cocoartf949\\cocoasubrtf540\n"
      "{\\fonttbl\\f0\\fswiss\\fcharset0 Helvetica;}\n"
      "{\\colortbl;\\red255\\green255\\blue255;\\red255\\green0\\blue0;}\n"
      "\\pard\\tx560\\tx1120\\qc\\pardirnatural\n\n"
      "\\f0\\b\\fs48 \\cf2 Hello}");
  // The dialog is never shown here, so isVisible would be false for any child. isVisibleTo tells
  // whether the notice would appear if the dialog were open.
  EXPECT_FALSE(editor.findChild<QLabel*>("notice")->isVisibleTo(&editor));
  const VostStyledText styled = editor.styledText();
  EXPECT_EQ(styled.text, "Hello");
  ASSERT_EQ(styled.runs.size(), 1u);
  EXPECT_EQ(styled.runs[0].fontName, "Helvetica-Bold");
  EXPECT_FLOAT_EQ(styled.runs[0].fontSize, 24.0f);
  EXPECT_EQ(styled.runs[0].color, (VostRGBAColor{1, 0, 0, 1}));
  EXPECT_EQ(styled.runs[0].alignment, VostTextAlignment::kCenter);

  // The three differ in how they fail: no RTF at all, an RTF group with no text in it, and stray
  // bytes before the header. Each must appear exactly as given, replacing what the same editor
  // held before.
  for (const char* bad : {"Plain words, not RTF", "{\\rtf1}", "\x01\x02{\\rtf"}) {
    SCOPED_TRACE(bad);
    editor.setRTF(bad);
    EXPECT_EQ(editor.textView()->toPlainText(), QString::fromUtf8(bad));
    EXPECT_TRUE(editor.findChild<QLabel*>("notice")->isVisibleTo(&editor));
  }
}

TEST_F(MITextClipEditorTest, EditingLoadsTheRTFThenThePlainTextThenTheStyledText) {
  // A run's length counts characters of the text: 12 covers "styled words", and the 9 in the RTF
  // below covers "rtf words".
  VostStyledText styled{"styled words", {VostTextRun{12, "Helvetica", 20.0f, {0, 1, 0, 1}, VostTextAlignment::kLeft}}};
  const std::string rtf = VostWriteRTF(VostStyledText{"rtf words", {VostTextRun{9, "Helvetica", 20.0f, {}, {}}}});
  TextParams withAll;
  // Each form carries different words, so the text shown tells which one was loaded. This clip has
  // both RTF and plain text and must show the RTF.
  withAll.rtfData = Bytes(rtf);
  withAll.text = VostObjCPtr<VostObjCString>::Adopt(new VostObjCString("plain words"));
  TextParams plainOnly;
  plainOnly.text = VostObjCPtr<VostObjCString>::Adopt(new VostObjCString("plain words"));
  TextParams styledOnly;
  styledOnly.attributedText = VostObjCPtr<VostObjCAttributedString>::Adopt(new VostObjCAttributedString(styled));
  const struct {
    const char* what;
    TextParams params;
    const char* shown;
  } cases[] = {{"rtf first", withAll, "rtf words"}, {"then plain", plainOnly, "plain words"},
               {"then styled", styledOnly, "styled words"}};
  for (const auto& c : cases) {
    TVostTextClip* clip = NewClip(c.params);
    MITextController editor(&fDoc);
    editor.loadClip(clip);
    EXPECT_EQ(editor.textView()->toPlainText(), QString::fromLatin1(c.shown)) << c.what;
  }
}

TEST_F(MITextClipEditorTest, TheModalEditRewritesTheClipAndKeepsWhetherTheMovieShowsIt) {
  TextParams params;
  params.text = VostObjCPtr<VostObjCString>::Adopt(new VostObjCString("before"));
  for (bool muted : {false, true}) {
    SCOPED_TRACE(muted);
    TVostTextClip* clip = NewClip(params);
    clip->SetMuted(muted);
    // Read after SetMuted, so it is the state that the edit has to leave alone.
    const bool visible = clip->IsVisible();
    // Registered before the edit starts, because editTextClip does not return until the dialog is
    // closed; the callback is what types and presses the button meanwhile.
    WhenModalShows<MITextController>([](MITextController& editor) {
      editor.textView()->setPlainText("after");
      editor.findChild<QPushButton*>("ok")->click();
    });
    MITextController editor(&fDoc);
    EXPECT_TRUE(editor.editTextClip(clip));
    EXPECT_EQ(clip->GetTextSpecs().text->text(), "after");
    EXPECT_EQ(clip->IsMutedFlag(), muted);
    EXPECT_EQ(clip->IsVisible(), visible);
  }
  // A fresh clip still reading "before", so that a cancelled edit which wrote anything would show.
  TVostTextClip* clip = NewClip(params);
  WhenModalShows<MITextController>([](MITextController& editor) {
    editor.textView()->setPlainText("never");
    editor.findChild<QPushButton*>("cancel")->click();
  });
  MITextController editor(&fDoc);
  EXPECT_FALSE(editor.editTextClip(clip));
  EXPECT_EQ(clip->GetTextSpecs().text->text(), "before");
}

// Minutes are not a clock's: a clip of an hour and a half shows 90 minutes, and OK without
// a change to the duration keeps the clip as long as it was.
TEST_F(MITextClipEditorTest, OKOnAClipLongerThanAnHourKeepsItsDuration) {
  // The minutes run past 59: 5415.5 s is 90 × 60 + 15.5, shown as 90, 15 and 5, and 7200.3 s is
  // shown as 120, 0 and 3.
  const struct {
    double seconds;
    int minutes, wholeSeconds, tenths;
  } cases[] = {{3600.0, 60, 0, 0}, {5415.5, 90, 15, 5}, {2 * 3600.0 + 0.3, 120, 0, 3}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.seconds);
    TextParams params;
    params.text = VostObjCPtr<VostObjCString>::Adopt(new VostObjCString("credits"));
    params.duration = static_cast<VostTime>(c.seconds * kEditorRate + 0.5);
    TVostTextClip* clip = NewClip(params);
    // The reference is what the clip reports, not the value passed in, so an adjustment made while
    // creating the clip does not count as a change by the editor.
    const VostTime before = clip->GetTextSpecs().duration;
    // Capturing the row by reference is fine, since the callback runs inside editTextClip, before
    // this pass of the loop ends.
    WhenModalShows<MITextController>([&c](MITextController& editor) {
      EXPECT_EQ(editor.findChild<QSpinBox*>("minutes")->value(), c.minutes);
      EXPECT_EQ(editor.findChild<QSpinBox*>("seconds")->value(), c.wholeSeconds);
      EXPECT_EQ(editor.findChild<QSpinBox*>("tenths")->value(), c.tenths);
      editor.findChild<QPushButton*>("ok")->click();
    });
    MITextController editor(&fDoc);
    ASSERT_TRUE(editor.editTextClip(clip));
    EXPECT_EQ(clip->GetTextSpecs().duration, before);
  }
}

TEST_F(MITextClipEditorTest, ANewClipFromTheEditorStandsAtTheDocumentsZeroPosition) {
  WhenModalShows<MITextController>([](MITextController& editor) {
    editor.textView()->setPlainText("New title");
    // Needed before the click: with no duration OK is disabled, a click on a disabled button does
    // nothing, and the dialog would stay open.
    editor.showSeconds(3.0f);
    editor.findChild<QPushButton*>("ok")->click();
  });
  MITextController editor(&fDoc);
  TVostTextClip* clip = editor.doTextClipDialog();
  ASSERT_NE(clip, nullptr);
  EXPECT_EQ(clip->GetParent(), fDoc.GetTLC());
  EXPECT_EQ(clip->GetStartTime(), 0);
  EXPECT_EQ(clip->GetTextSpecs().text->text(), "New title");
  // No name is entered anywhere; the clip gets it from its text.
  EXPECT_STREQ(clip->GetName(), "New title");
}

class TextPreviewTest : public MITextClipEditorTest {
protected:
  // Puts a known text and a private binary format on the clipboard before each preview test, so
  // that a preview using the clipboard for its own work would be noticed.
  void SetUp() override {
    auto* data = new QMimeData;
    data->setText("the user's own clipboard");
    // The length is given because the first byte is zero, and a C string would end there.
    data->setData("application/x-private", QByteArray("\x00\x01\x02", 3));
    QGuiApplication::clipboard()->setMimeData(data);
    // Read back from the clipboard rather than built from the data above, so both sides of the
    // later comparison go through the same path.
    fClipboardBefore = ClipboardBytes();
  }
  // Joins each format's name and bytes into one array, so a format that was added, lost, changed
  // or reordered makes the comparison fail.
  static QByteArray ClipboardBytes() {
    const QMimeData* data = QGuiApplication::clipboard()->mimeData();
    QByteArray all;
    for (const QString& format : data->formats())
      all += format.toUtf8() + ':' + data->data(format) + ';';
    return all;
  }
  void Prepare(MITextController& editor) {
    WriteStyledText(editor);
    editor.setScrolling(1);
    editor.showSeconds(2.0f);
  }
  QByteArray fClipboardBefore;
  MIScriptedProgressPresenter fProgress;
};

TEST_F(TextPreviewTest, APreviewIsDrawnFromTheTextAndNeverTouchesTheClipboard) {
  MITextController editor(&fDoc);
  Prepare(editor);
  editor.makePreview();
  ASSERT_NE(editor.preview(), nullptr);
  // Positions run from 0 to the scroll count inclusive, so 50 steps, for example, need 51
  // pictures.
  EXPECT_EQ(editor.preview()->frameCount(), editor.preview()->scrollFrames() + 1);
  EXPECT_EQ(editor.keptPreviewFrames(), editor.preview()->frameCount());
  EXPECT_EQ(fProgress.title, "Creating Text Clip preview...");
  EXPECT_FALSE(editor.findChild<QLabel*>("previewView")->pixmap().isNull());
  EXPECT_EQ(ClipboardBytes(), fClipboardBefore);
  EXPECT_TRUE(fAlerts.fMessages.empty());
}

TEST_F(TextPreviewTest, ACancelledOrFailingPreviewLeavesNoPreviewAndTheClipboardAsItWas) {
  const struct {
    const char* what;
    long code;
    bool reported;
  } cases[] = {{"cancelled", MIProgressBarDlgPresenter::kRunCancelled, false}, {"failing", 7, true}};
  // Both codes end the run early, but a cancel is the user's own choice and stays silent, while
  // any other code, here 7, has to raise an alert.
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The recorder lives as long as the fixture, so alerts from an earlier row would otherwise be
    // counted in this one.
    fAlerts.fMessages.clear();
    MIScriptedProgressPresenter progress;
    progress.AnswerAtRun(3, c.code);
    MITextController editor(&fDoc);
    Prepare(editor);
    editor.makePreview();
    EXPECT_EQ(editor.preview(), nullptr);
    // The frames made before the stop must go too, not just the preview object.
    EXPECT_EQ(editor.keptPreviewFrames(), 0);
    EXPECT_EQ(fAlerts.fMessages.empty(), !c.reported);
    EXPECT_EQ(ClipboardBytes(), fClipboardBefore);
    // The editor goes on working.
    EXPECT_TRUE(editor.findChild<QPushButton*>("ok")->isEnabled());
  }
}

TEST_F(MITextClipEditorTest, FontFamiliesSortWithoutCaseOrNonLettersAndTheSizeListEndsWithOther) {
  // Compared by character code, "Banana" would come first, because capitals sort before small
  // letters.
  EXPECT_TRUE(MITextController::sortStrings("apple", "Banana"));
  EXPECT_FALSE(MITextController::sortStrings("Banana", "apple"));
  EXPECT_TRUE(MITextController::sortStrings(".Aqua", "Bold"));
  MITextController editor(&fDoc);
  auto* size = Child<QComboBox>(editor, "size");
  EXPECT_EQ(size->itemText(0), QStringLiteral("9"));
  EXPECT_EQ(size->itemText(size->count() - 1), QStringLiteral("Other"));
  // A size missing from the list selects Other and shows it in the custom field.
  editor.textView()->setPlainText("Sized");
  // The size is applied to the selected text, so the whole word is selected before selectFont is
  // called.
  editor.textView()->selectAll();
  editor.selectFont(QString(), QString(), 27);
  // textCursor returns a copy: moving it changes nothing on screen until setTextCursor hands it
  // back. Position 2 lies inside the word, and setting it drops the selection, so the size
  // controls have to follow the character format found there.
  QTextCursor c = editor.textView()->textCursor();
  c.setPosition(2);
  editor.textView()->setTextCursor(c);
  EXPECT_EQ(size->currentText(), QStringLiteral("Other"));
  EXPECT_EQ(Child<QLineEdit>(editor, "customSize")->text(), QStringLiteral("27"));
}

}  // namespace
