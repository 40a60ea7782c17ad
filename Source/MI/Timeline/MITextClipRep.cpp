// The text clip's body: its text as one paragraph wrapped to the body's width, over a
// checkerboard when the text is keyed, with the trim marks in the lower corners. The text is
// built again when the selection changes or the clip's text is found changed at a drawing,
// and the body is drawn every time, never kept as a picture.

#include <QAbstractTextDocumentLayout>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>

#include "Source/MI/Model/MIModifierFlags.h"
#include "Source/MI/Model/MIRepPress.h"
#include "Source/MI/Timeline/MIClipRep.h"
#include "Source/MI/Timeline/MITimelineHost.h"
#include "Source/MI/Timeline/MITimelinePainter.h"
#include "Source/MI/Timeline/MITopLevelContainerRep.h"
#include "Source/Vost/TVostTextClip.h"

namespace {

const TVostTextClip* TextClipOf(const MIObject* object) {
  return object != nullptr ? dynamic_cast<const TVostTextClip*>(object->WSObject()) : nullptr;
}

VostStyledText StyledTextOf(const TVostTextClip* clip) {
  VostStyledText styled;
  if (clip == nullptr || !clip->GetStyledText(styled))
    styled = {};
  return styled;
}

QColor ToQColor(const VostRGBAColor& c) {
  return QColor::fromRgbF(std::clamp(c.red, 0.0f, 1.0f), std::clamp(c.green, 0.0f, 1.0f), std::clamp(c.blue, 0.0f, 1.0f),
                          std::clamp(c.alpha, 0.0f, 1.0f));
}

// Tiles `tile` over `r` (y up) from its lower-left corner, cutting the last column and row.
void TileCheckerboard(MITimelinePainter& painter, const MIPixelRect& r, const QImage& tile, QSizeF step,
                      const MIPixelRect& clip) {
  if (tile.isNull() || !(step.width() > 0) || !(step.height() > 0))
    return;
  for (double x = r.x; x < r.maxX(); x += step.width())
    for (double y = r.y; y < r.maxY(); y += step.height()) {
      const double w = std::min(step.width(), r.maxX() - x);
      const double h = std::min(step.height(), r.maxY() - y);
      const MIPixelRect target{x, y, w, h};
      const MIPixelRect part = MIRepIntersection(target, clip);
      if (part.isEmpty())
        continue;
      // The tile's lower-left part (images count rows from the top): its rows step.height()-h down.
      const QRectF source(part.x - x, (step.height() - h) + (target.maxY() - part.maxY()), part.width, part.height);
      painter.drawImageInRect(part, tile, source, QPainter::CompositionMode_Source);
    }
}

}  // namespace

MITextClipRep::MITextClipRep(const MIPixelRect& frame, MITopLevelContainerRep* view)
    : MIClipRep(frame, view, MIRepKind::TextClip) {
  // Not yet bound to its object: the bright look, whatever the object's state.
  const MIImageController& images = MIMainImageController();
  setBackgroundColor(images.representationColor(MIRepKind::TextClip, MIRepState::Bright));
  setTitleImages(images.titleBar(MIRepKind::TextClip, MIRepState::Bright));
}

void MITextClipRep::setSelected(bool selected) {
  if (selected == fSelected)
    return;
  MIClipRep::setSelected(selected);
  fStringRep.reset();
}

void MITextClipRep::recreateWorkingAttributedString() {
  const VostStyledText styled = StyledTextOf(TextClipOf(representedObject()));
  fLastString = styled;
  // Negated while selected, in a selection of objects or in a time slice alike.
  fStringRep = MIMakeWorkingText(styled, isSelected());
  ++fBuilds;
}

void MITextClipRep::drawBaseBodyRect(MITimelinePainter& painter, const MIPixelRect& body, const MIPixelRect& clip) {
  const TVostTextClip* text = TextClipOf(representedObject());
  if (!fLastString || !fStringRep || *fLastString != StyledTextOf(text))
    recreateWorkingAttributedString();
  MIClipRep::drawBaseBodyRect(painter, body, clip);
  const MIImageController& images = MIMainImageController();
  if (text != nullptr && text->IsKeyed())
    TileCheckerboard(painter, body, isSelected() ? images.fTextClipCheckboardNegative : images.fTextClipCheckboard,
                     QSizeF(images.fTextClipCheckboard.size()), clip);
  if (!(clip.width > 0.1) || !(clip.height > 0.1))
    return;

  if (fStringRep && !fStringRep->text.empty()) {
    QTextDocument document;
    document.setDocumentMargin(0);
    const QString plain = QString::fromUtf8(fStringRep->text.data(), static_cast<qsizetype>(fStringRep->text.size()));
    document.setPlainText(plain);
    QTextOption option = document.defaultTextOption();
    option.setWrapMode(QTextOption::WordWrap);
    document.setDefaultTextOption(option);
    QTextCursor cursor(&document);
    for (const MIWorkingTextRun& run : fStringRep->runs) {
      cursor.setPosition(static_cast<int>(std::min<int64_t>(run.start, plain.size())));
      cursor.setPosition(static_cast<int>(std::min<int64_t>(run.start + run.length, plain.size())), QTextCursor::KeepAnchor);
      QTextCharFormat format;
      if (run.color)
        format.setForeground(ToQColor(*run.color));
      if (!run.fontName.empty())
        format.setFontFamilies({QString::fromStdString(run.fontName)});
      if (run.fontSize > 0)
        format.setFontPointSize(run.fontSize);
      cursor.mergeCharFormat(format);
    }
    document.setTextWidth(body.width);
    QPainter& p = painter.qpainter();
    p.save();
    const QRectF device = painter.toDevice(body);
    p.setClipRect(painter.toDevice(MIRepIntersection(body, clip)), Qt::IntersectClip);
    p.translate(device.topLeft());
    document.drawContents(&p, QRectF(0, 0, device.width(), device.height()));
    p.restore();
  }

  const bool startTrim = text != nullptr && text->GetStartTrim() != 0;
  const bool endTrim = text != nullptr && text->GetEndTrim() != 0;
  painter.drawImageClipped(startTrim ? images.fTrimIndicatorLeft : images.fNonTrimIndicatorLeft, {body.x, body.y}, clip,
                           QPainter::CompositionMode_SourceAtop);
  painter.drawImageClipped(endTrim ? images.fTrimIndicatorRight : images.fNonTrimIndicatorRight,
                           {body.maxX() - 10.0, body.y}, clip, QPainter::CompositionMode_SourceAtop);
}

std::optional<MIRepPressAnswer> MITextClipRep::earlyPressAnswer(MIPixelPoint local, uint32_t modifiers) const {
  const MIObject* object = representedObject();
  const TVostWSObj* ws = object != nullptr ? object->WSObject() : nullptr;
  if (ws == nullptr)
    return std::nullopt;
  // Only the corner squares: a text clip's end strips start no slice.
  std::optional<MIRepPressAnswer> end = MIAudioClipEndPress(pressInput(local, (modifiers & kMIAlternateKeyMask) != 0),
                                                            ws->GetAbsoluteStartTime(), ws->GetDuration());
  if (end && end->tracker != MIRepPressTracker::Trim && end->tracker != MIRepPressTracker::TimeStretch)
    return std::nullopt;
  return end;
}

bool MITextClipRep::doubleClick(MIPixelPoint, uint32_t) {
  if (fTLCRep != nullptr && fTLCRep->host() != nullptr)
    fTLCRep->host()->executeCommand("editTextClip");
  return true;
}
