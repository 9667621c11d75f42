// Answers the modal dialogs that code under test opens (message boxes, input dialogs), as a
// person would, and records what each one showed.
#pragma once

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QTimer>
#include <deque>
#include <optional>
#include <string>
#include <vector>

namespace testsupport {

class ModalDialogs {
 public:
  struct Shown {
    std::string Kind;   // "message" or "input"
    std::string Title;  // UTF-8
    std::string Text;   // the message, or the input dialog's prompt
  };

  ModalDialogs() {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this] { Answer(); });
    timer_.start();
  }

  // The answers for the next input dialogs, in order: a text to enter and OK, or nullopt for
  // Cancel. An input dialog without an answer left is cancelled.
  void QueueInput(std::optional<std::string> text) { inputs_.push_back(std::move(text)); }

  const std::vector<Shown>& Seen() const { return seen_; }

 private:
  void Answer() {
    QWidget* w = QApplication::activeModalWidget();
    if (auto* box = qobject_cast<QMessageBox*>(w)) {
      seen_.push_back({"message", box->windowTitle().toStdString(), box->text().toStdString()});
      box->done(QMessageBox::Ok);
    } else if (auto* input = qobject_cast<QInputDialog*>(w)) {
      seen_.push_back(
          {"input", input->windowTitle().toStdString(), input->labelText().toStdString()});
      std::optional<std::string> answer;
      if (!inputs_.empty()) {
        answer = inputs_.front();
        inputs_.pop_front();
      }
      if (answer) {
        input->setTextValue(QString::fromStdString(*answer));
        input->accept();
      } else {
        input->reject();
      }
    }
  }

  QTimer timer_;
  std::deque<std::optional<std::string>> inputs_;
  std::vector<Shown> seen_;
};

}  // namespace testsupport
