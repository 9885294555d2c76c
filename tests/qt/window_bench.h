#pragma once

#include <QApplication>
#include <QMessageBox>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <chrono>
#include <functional>

namespace vantel::qt::testing {

// Pumps the UI thread's events until the condition holds; false when it still fails after the
// limit, which is far above what the condition needs even under a sanitizer.
inline bool PumpUntil(const std::function<bool()>& condition,
                      std::chrono::milliseconds limit = std::chrono::seconds(30)) {
    const auto end = std::chrono::steady_clock::now() + limit;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        QApplication::processEvents(QEventLoop::AllEvents, 5);
    }
    return true;
}

// Answers every modal message box with OK as soon as it shows, and keeps their texts.
class MessageBoxAnswerer {
  public:
    MessageBoxAnswerer() {
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            if (auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                texts_ << box->text();
                box->accept();
            }
        });
        timer_.start(kPollMs);
    }
    const QStringList& Texts() const { return texts_; }

  private:
    static constexpr int kPollMs = 10;
    QTimer timer_;
    QStringList texts_;
};

}  // namespace vantel::qt::testing
