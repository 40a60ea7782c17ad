/*
 * Turns styled text into a big-endian record and back, and draws or measures it with Qt. The
 * record carries no field names, so Encode and Decode must handle the same fields in the same
 * order. Render and Measure both lay text out through BuildDocument, so for the same box width
 * they agree on line breaks. Both need a running QGuiApplication.
 */
#include "Platform/Movie/QTTextSample.h"

#include "Platform/BigEndian.h"

#include <QAbstractTextDocumentLayout>
#include <QGuiApplication>
#include <QImage>
#include <QPainter>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextLayout>

#include <cmath>

namespace {

constexpr uint32_t kTextMagic = QTMakeFourCC("Stxt");
constexpr uint32_t kMaxRuns = 100000;

void PutPixel(BigEndianWriter& w, const QTPixel& p)
{
  w.Put8(p.r);
  w.Put8(p.g);
  w.Put8(p.b);
  w.Put8(p.a);
}

QTPixel GetPixel(BigEndianReader& r)
{
  QTPixel p;
  p.r = r.Get8();
  p.g = r.Get8();
  p.b = r.Get8();
  p.a = r.Get8();
  return p;
}

void BuildDocument(const QTTextSample& sample, int boxWidth, QTextDocument& document)
{
  document.setDocumentMargin(0);
  // A width of -1 means no limit to Qt, so a box of zero or negative width is raised to 1 to keep
  // wrapping on.
  document.setTextWidth(sample.wrap ? std::max(boxWidth, 1) : -1);
  QTextOption option = document.defaultTextOption();
  switch (sample.justification) {
  case 1:
    option.setAlignment(Qt::AlignHCenter);
    break;
  case -1:
    option.setAlignment(Qt::AlignRight);
    break;
  default:
    option.setAlignment(Qt::AlignLeft);
    break;
  }
  option.setWrapMode(sample.wrap ? QTextOption::WordWrap : QTextOption::NoWrap);
  document.setDefaultTextOption(option);
  QTextCursor cursor(&document);
  for (const QTTextRun& run : sample.runs) {
    QTextCharFormat format;
    QFont font(QString::fromStdString(run.fontName));
    // Qt takes only point sizes above zero, so other sizes become 12.
    font.setPointSizeF(run.size > 0 ? run.size : 12.0);
    font.setBold(run.bold);
    font.setItalic(run.italic);
    format.setFont(font);
    format.setForeground(QColor(run.colour.r, run.colour.g, run.colour.b, run.colour.a));
    cursor.insertText(QString::fromUtf8(run.text.data(), qsizetype(run.text.size())), format);
  }
}

} // namespace

std::vector<uint8_t> QTTextSample::Encode() const
{
  BigEndianWriter w;
  w.Put32(kTextMagic);
  PutPixel(w, background);
  // A justification of -1 is stored as 0xFFFF, and Decode's int16_t cast brings the sign back.
  w.Put16(uint16_t(justification));
  w.Put32(uint32_t(box.top));
  w.Put32(uint32_t(box.left));
  w.Put32(uint32_t(box.bottom));
  w.Put32(uint32_t(box.right));
  w.Put32(displayFlags);
  w.Put8(wrap ? 1 : 0);
  w.Put32(uint32_t(runs.size()));
  for (const QTTextRun& run : runs) {
    w.PutString(run.text);
    w.PutString(run.fontName);
    // Sizes are stored as 16.16 fixed point: 12.5 becomes 819200.
    w.Put32(uint32_t(std::lround(run.size * 65536.0)));
    PutPixel(w, run.colour);
    w.Put8(uint8_t((run.bold ? 1 : 0) | (run.italic ? 2 : 0)));
  }
  return std::move(w.Bytes());
}

bool QTTextSample::Decode(const uint8_t* data, size_t size, QTTextSample& sample)
{
  BigEndianReader r(data, size);
  if (r.Get32() != kTextMagic)
    return false;
  // Filled aside and moved out at the end, so a failed decode leaves the caller's sample as it
  // was.
  QTTextSample result;
  result.background = GetPixel(r);
  result.justification = int16_t(r.Get16());
  result.box.top = int32_t(r.Get32());
  result.box.left = int32_t(r.Get32());
  result.box.bottom = int32_t(r.Get32());
  result.box.right = int32_t(r.Get32());
  result.displayFlags = r.Get32();
  result.wrap = r.Get8() != 0;
  uint32_t count = 0;
  if (!r.GetCount(count, 17) || count > kMaxRuns)
    return false;
  for (uint32_t i = 0; i < count; ++i) {
    QTTextRun run;
    if (!r.GetString(run.text) || !r.GetString(run.fontName))
      return false;
    run.size = double(int32_t(r.Get32())) / 65536.0;
    run.colour = GetPixel(r);
    const uint8_t style = r.Get8();
    run.bold = (style & 1) != 0;
    run.italic = (style & 2) != 0;
    result.runs.push_back(std::move(run));
  }
  // The plain number reads above are not checked one by one; this single test covers them before
  // the result is handed over.
  if (!r.Ok())
    return false;
  sample = std::move(result);
  return true;
}

QTImage QTTextRenderer::Render(const QTTextSample& sample, int width, int height)
{
  if (!QGuiApplication::instance() || width <= 0 || height <= 0)
    return QTImage();
  const bool keyed = (sample.displayFlags & kQTTextKeyed) != 0;
  QImage canvas(width, height, QImage::Format_RGBA8888);
  const QTPixel bg = sample.background;
  // Keyed text gets a clear ground; otherwise the background is opaque, whatever alpha the sample
  // holds.
  canvas.fill(keyed ? QColor(0, 0, 0, 0) : QColor(bg.r, bg.g, bg.b, 255));
  {
    // The enclosing block ends the painter before the canvas is read below.
    QPainter painter(&canvas);
    painter.setRenderHint(QPainter::TextAntialiasing);
    const QRect box(sample.box.left, sample.box.top, sample.box.right - sample.box.left,
                    sample.box.bottom - sample.box.top);
    QTextDocument document;
    BuildDocument(sample, box.width(), document);
    // The clip is set before the translation, so it is in canvas coordinates; text running past
    // the box is cut off. The document then draws from its own origin at the box's corner.
    painter.setClipRect(box.intersected(QRect(0, 0, width, height)));
    painter.translate(box.topLeft());
    QAbstractTextDocumentLayout::PaintContext context;
    document.documentLayout()->draw(&painter, context);
  }
  QTImage image(width, height);
  uint8_t* out = image.MakeWritable();
  for (int y = 0; y < height; ++y)
    std::copy_n(canvas.constScanLine(y), image.Stride(), out + size_t(y) * image.Stride());
  return image;
}

void QTTextRenderer::Measure(const QTTextSample& sample, int boxWidth, int& textHeight, int& lineWidth)
{
  // Both results stay zero when there is no application to lay text out.
  textHeight = 0;
  lineWidth = 0;
  if (!QGuiApplication::instance())
    return;
  QTextDocument document;
  BuildDocument(sample, boxWidth, document);
  document.documentLayout(); // lays the document out
  // Rounded up so that a fraction of a pixel is not lost: 14.2 gives 15.
  textHeight = int(std::ceil(document.size().height()));
  double widest = 0;
  for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
    // The natural width is that of the text itself, not of the box it was laid out in, so a short
    // line in a wide box measures short.
    const QTextLayout* layout = block.layout();
    for (int i = 0; layout && i < layout->lineCount(); ++i)
      widest = std::max(widest, layout->lineAt(i).naturalTextWidth());
  }
  lineWidth = int(std::ceil(widest));
}
