// Linked into the start-up benchmark programs, never into the program itself: as soon as the
// application object exists it watches for the first painted frame of any window, and once that
// frame has gone to the screen it writes one line to standard output and ends the process at
// once, without tearing anything down. bench_startup takes the time from the start of the process
// to that line, and the peak memory of the process that ended there.
#include <QCoreApplication>
#include <QEvent>
#include <QObject>
#include <QTimer>

#include <unistd.h>

namespace {

class FirstFrameProbe : public QObject {
  public:
    using QObject::QObject;

  protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (!seen_ && event->type() == QEvent::Paint && watched->isWidgetType()) {
            seen_ = true;
            // The widgets of a window are painted and the window flushed in one go; the timer
            // runs once that is done.
            QTimer::singleShot(0, this, [] {
                static constexpr char kLine[] = "first frame\n";
                [[maybe_unused]] const ssize_t written = ::write(1, kLine, sizeof kLine - 1);
                ::_exit(0);
            });
        }
        return false;
    }

  private:
    bool seen_ = false;
};

void InstallFirstFrameProbe() {
    QCoreApplication* app = QCoreApplication::instance();
    app->installEventFilter(new FirstFrameProbe(app));
}

}  // namespace

Q_COREAPP_STARTUP_FUNCTION(InstallFirstFrameProbe)
