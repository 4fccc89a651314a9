#pragma once

// Answering modal windows from a widget test. Every test that opens a modal
// window answers it through ModalAnswer: made before the action that opens
// the window, it waits for the window to show, however long a loaded machine
// takes, and hands it to the answer, which works its controls directly
// (never whatever happens to have the keyboard focus). A test may fail, but
// it never hangs: a window that doesn't come within the limit, or that is
// still open long after its answer, is closed, and the test fails saying so.

#include <QApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QList>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <climits>
#include <functional>
#include <memory>
#include <string>

namespace testsupport {

// How long a modal window may take to show, and to close once answered.
inline constexpr int kModalShowLimitMs = 30000;
inline constexpr int kModalCloseLimitMs = 10000;

// Closes a modal window that was left open, so the event loop running it
// returns.
inline void CloseModal(QWidget* window)
{
    if (auto* dialog = qobject_cast<QDialog*>(window))
        dialog->reject();
    if (window->isVisible())
        window->close();
}

// Which windows a ModalAnswer answers, and how long it waits:
// ModalOptions().Named("frmDirOptions").Count(2), and so on.
struct ModalOptions {
    QString objectName;                     // only windows of this name, when given
    int count = 1;                          // how many windows, one after the other
    bool required = true;                   // false: answers what comes, fails for none
    int showLimitMs = kModalShowLimitMs;    // how long each may take to show
    int closeLimitMs = kModalCloseLimitMs;  // how long each may stay open after its answer

    ModalOptions& Named(const QString& name) { objectName = name; return *this; }
    ModalOptions& Count(int windows) { count = windows; return *this; }
    ModalOptions& Optional() { required = false; return *this; }
    ModalOptions& ShowLimit(int ms) { showLimitMs = ms; return *this; }
    ModalOptions& CloseLimit(int ms) { closeLimitMs = ms; return *this; }
};

// Answers the next modal windows of type T, one after the other, each with
// `answer`. Keep the object until the action is over; when it goes before
// all its windows came, the test fails (unless they are not required).
template <class T>
class ModalAnswer {
public:
    explicit ModalAnswer(std::function<void(T*)> answer, ModalOptions options = {})
        : m_state(std::make_shared<State>())
    {
        m_state->answer = std::move(answer);
        m_state->options = std::move(options);
        m_state->left = m_state->options.required ? m_state->options.count : INT_MAX;
        m_state->clock.start();
        std::weak_ptr<State> weak = m_state;
        QObject::connect(&m_state->timer, &QTimer::timeout, [weak] {
            if (std::shared_ptr<State> state = weak.lock())
                Look(*state);
        });
        m_state->timer.start(10);
    }

    ~ModalAnswer()
    {
        m_state->timer.stop();
        if (m_state->options.required && m_state->left > 0 && !m_state->failed)
            Fail(*m_state, "was still waited for when the test went on: it never showed");
    }

    ModalAnswer(const ModalAnswer&) = delete;
    ModalAnswer& operator=(const ModalAnswer&) = delete;

    // Windows answered so far.
    int Answered() const { return m_state->answered; }

private:
    struct State {
        std::function<void(T*)> answer;
        ModalOptions options;
        int left = 1;
        int answered = 0;
        bool failed = false;
        QPointer<QWidget> window; // answered, not yet closed
        QElapsedTimer clock;      // since the wait or the answer began
        QTimer timer;
    };

    static std::string Name(const State& state)
    {
        std::string name = T::staticMetaObject.className();
        if (!state.options.objectName.isEmpty())
            name += " \"" + state.options.objectName.toStdString() + "\"";
        return name;
    }

    static void Fail(State& state, const std::string& what)
    {
        state.failed = true;
        const std::string message = "The modal window " + Name(state) + " " + what;
        QTest::qFail(message.c_str(), __FILE__, __LINE__);
    }

    static void Look(State& state)
    {
        if (state.window) {
            if (!state.window->isVisible()) {
                state.window = nullptr;
                state.clock.restart();
                if (state.left == 0)
                    state.timer.stop();
            } else if (state.clock.elapsed() > state.options.closeLimitMs) {
                QPointer<QWidget> window = state.window;
                state.window = nullptr;
                state.timer.stop();
                Fail(state, "stayed open after it was answered; closed it");
                if (window)
                    CloseModal(window);
            }
            return;
        }
        if (state.left == 0)
            return;
        auto* window = qobject_cast<T*>(QApplication::activeModalWidget());
        if (!window || !window->isVisible() ||
            (!state.options.objectName.isEmpty() && window->objectName() != state.options.objectName)) {
            if (state.options.required && state.clock.elapsed() > state.options.showLimitMs) {
                state.timer.stop();
                Fail(state, "did not show within " + std::to_string(state.options.showLimitMs) + " ms");
                // Something else modal may stand in the way; close it.
                if (QWidget* other = QApplication::activeModalWidget())
                    CloseModal(other);
            }
            return;
        }
        --state.left;
        ++state.answered;
        state.window = window;
        state.clock.restart();
        state.answer(window);
    }

    std::shared_ptr<State> m_state;
};

// The modal window of type T once it shows, is active and has the keyboard
// focus in it, for a test that goes on working it; null when that doesn't
// happen within the limit.
template <class T>
T* WaitForModal(int limitMs = kModalShowLimitMs)
{
    T* window = nullptr;
    const bool shown = QTest::qWaitFor(
        [&window] {
            window = qobject_cast<T*>(QApplication::activeModalWidget());
            return window && window->isActiveWindow() && QApplication::focusWidget();
        },
        limitMs);
    return shown ? window : nullptr;
}

// Chooses `path` in a file dialog as a user does: puts it into the file
// name box and clicks the dialog's Open (or Choose, or Save) button once it
// is on.
// Selecting it through the dialog's view would race with the dialog's
// listing of the folder, and Return may go to the name box's completion.
inline void ChooseInFileDialog(QFileDialog* dialog, const QString& path)
{
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    auto* buttons = dialog->findChild<QDialogButtonBox*>(QStringLiteral("buttonBox"));
    QAbstractButton* accept = nullptr;
    for (QAbstractButton* button : buttons ? buttons->buttons() : QList<QAbstractButton*>())
        if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole)
            accept = button;
    if (!name || !accept) {
        dialog->reject();
        return;
    }
    // Put in whole: typed a key at a time, the box's completion would
    // change it on the way.
    name->setText(path);
    // The button comes on once the dialog has looked the typed name up,
    // which it does in the background.
    if (!QTest::qWaitFor([accept] { return accept->isEnabled(); }, kModalShowLimitMs))
        return; // left open: the answer's watch closes it and fails the test
    QTest::mouseClick(accept, Qt::LeftButton);
}

// An answer that clicks a message box's button, as a user does.
inline std::function<void(QMessageBox*)> PressButton(QMessageBox::StandardButton which)
{
    return [which](QMessageBox* box) {
        if (QAbstractButton* button = box->button(which))
            QTest::mouseClick(button, Qt::LeftButton);
    };
}

// What a message box showed.
struct ShownMessage {
    bool shown = false;
    QString title;
    QString text;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QMessageBox::StandardButtons buttons;
    QMessageBox::StandardButton defaultButton = QMessageBox::NoButton;
};

inline ShownMessage Seen(const QMessageBox* box)
{
    ShownMessage seen;
    seen.shown = true;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.icon = box->icon();
    seen.buttons = box->standardButtons();
    seen.defaultButton = box->defaultButton() ? box->standardButton(box->defaultButton()) : QMessageBox::NoButton;
    return seen;
}

// An answer that records what each message box showed, then clicks its
// button `which`.
inline std::function<void(QMessageBox*)> RecordAndPress(QList<ShownMessage>* seen,
                                                         QMessageBox::StandardButton which = QMessageBox::Ok)
{
    return [seen, which](QMessageBox* box) {
        seen->append(Seen(box));
        PressButton(which)(box);
    };
}

// Clicks the control as a user does and answers the message box that the
// click opens, if it opens one, with `which`; returns what the box showed
// (`shown` false when none came).
inline ShownMessage ClickAndAnswer(QWidget* control, QMessageBox::StandardButton which = QMessageBox::Ok)
{
    ShownMessage seen;
    {
        const ModalAnswer<QMessageBox> answer(
            [&seen, which](QMessageBox* box) {
                seen = Seen(box);
                PressButton(which)(box);
            },
            ModalOptions().Optional());
        QTest::mouseClick(control, Qt::LeftButton);
    }
    QCoreApplication::processEvents();
    return seen;
}

} // namespace testsupport
