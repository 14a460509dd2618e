#pragma once

#include <QApplication>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <chrono>
#include <functional>
#include <memory>

// Answers the next modal dialog or popup menu that comes up, for a test that opens one with a
// click or a call that only returns once the box is closed. Arm it before the click:
//
//     ModalAnswer answer([](QWidget* box) { box->findChild<QPushButton*>()->click(); });
//     QTest::mouseClick(startButton, Qt::LeftButton);
//     QVERIFY(answer.Answered());
//
// It looks for the box every few milliseconds, from every event loop (the box's own included),
// until the deadline; a box that was already up when it was armed is not the next one. It
// answers once. Past the deadline it gives up and Answered() stays false, so a box that never
// came is a failed check, not a hang of the test.
class ModalAnswer {
public:
    explicit ModalAnswer(std::function<void(QWidget*)> answer,
                         std::chrono::milliseconds deadline = std::chrono::seconds(10))
        : m_answer(std::move(answer)), m_before(ActiveModal()),
          m_deadline(std::chrono::steady_clock::now() + deadline) {
        m_timer.setInterval(kPollIntervalMs);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { Poll(); });
        m_timer.start();
    }

    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;

    // True once the answer was given.
    bool Answered() const { return m_bAnswered; }

    // The popup on top, else the modal window on top, else null.
    static QWidget* ActiveModal() {
        if (QWidget* popup = QApplication::activePopupWidget()) {
            return popup;
        }
        return QApplication::activeModalWidget();
    }

private:
    static constexpr int kPollIntervalMs = 5;

    void Poll() {
        QWidget* modal = ActiveModal();
        if (modal != nullptr && modal != m_before && modal->isVisible()) {
            m_timer.stop();
            m_bAnswered = true;
            // The answer may arm another ModalAnswer and open a nested box: this one is done.
            m_answer(modal);
            return;
        }
        if (modal != m_before) {
            // The box that was up when armed has gone: a new one with its address is the next.
            m_before = nullptr;
        }
        if (std::chrono::steady_clock::now() >= m_deadline) {
            m_timer.stop();
        }
    }

    std::function<void(QWidget*)> m_answer;
    QPointer<QWidget> m_before;
    std::chrono::steady_clock::time_point m_deadline;
    QTimer m_timer;
    bool m_bAnswered = false;
};
