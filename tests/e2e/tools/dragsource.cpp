// A drag source for the end-to-end roads: a small window that, pressed with the mouse,
// starts a drag of the files named on its command line (text/uri-list, copy), as a file
// manager does. A script presses in it, moves the pointer over another application's
// window and releases there: a real drop between two processes. It prints "drag source
// ready" once its window shows, "drag started" once the press has begun the drag, "drag
// answer: copy" (or "none") each time the window under the pointer changes its answer, and
// after the drag "drag ended: copy" (the target took the files) or "drag ended: refused".
// A script releases once the target's answer has come, not after a guess.
//
// The drag ends when the drop is sent, but the target reads the files from this program
// after that: the source stays until the script ends it, once the target has taken them.
//
//   e2e-dragsource FILE...
#include <QApplication>
#include <QDrag>
#include <QFileInfo>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QUrl>

#include <cstdio>

namespace {

class DragSourceWindow : public QLabel {
public:
  explicit DragSourceWindow(QList<QUrl> urls) : fUrls(std::move(urls)) {
    setWindowTitle(QStringLiteral("Drag Source"));
    setText(QStringLiteral("%1 file(s)").arg(fUrls.size()));
    setAlignment(Qt::AlignCenter);
    setFixedSize(120, 80);
  }

protected:
  void showEvent(QShowEvent* event) override {
    QLabel::showEvent(event);
    std::printf("drag source ready\n");
    std::fflush(stdout);
  }

  void mousePressEvent(QMouseEvent* event) override {
    if (event->button() != Qt::LeftButton || fDragging) return;
    fDragging = true;
    auto* data = new QMimeData;
    data->setUrls(fUrls);
    auto* drag = new QDrag(this);
    drag->setMimeData(data);
    connect(drag, &QDrag::actionChanged, this, [](Qt::DropAction action) {
      std::printf("drag answer: %s\n", action == Qt::CopyAction ? "copy" : "none");
      std::fflush(stdout);
    });
    std::printf("drag started\n");
    std::fflush(stdout);
    const Qt::DropAction action = drag->exec(Qt::CopyAction);
    std::printf("drag ended: %s\n", action == Qt::CopyAction ? "copy" : "refused");
    std::fflush(stdout);
  }

private:
  QList<QUrl> fUrls;
  bool fDragging = false;
};

}  // namespace

int main(int argc, char** argv) {
  QApplication application(argc, argv);
  QList<QUrl> urls;
  for (const QString& argument : application.arguments().mid(1))
    urls << QUrl::fromLocalFile(QFileInfo(argument).absoluteFilePath());
  if (urls.isEmpty()) {
    std::fprintf(stderr, "usage: e2e-dragsource FILE...\n");
    return 2;
  }
  DragSourceWindow window(urls);
  window.show();
  return application.exec();
}
