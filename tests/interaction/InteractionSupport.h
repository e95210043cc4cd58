#pragma once
// What the interaction tests share: answering the program's dialogs as a
// user does (found among the top-level widgets, a button clicked), and a
// copy of this test program that holds a database open, as another running
// Zaro does, until it is killed.

#include "Zaro/database/KBase2.h"
#include "Zaro/record/KRecord.h"
#include "tests/support/TestSupport.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QPointer>
#include <QtCore/QProcess>
#include <QtCore/QTimer>
#include <QtWidgets/QAbstractButton>
#include <QtWidgets/QApplication>
#include <QtWidgets/QWidget>

#include <functional>
#include <memory>
#include <signal.h>

namespace interactiontest {

// The visible top-level widget of that object name, or null.
inline QWidget* topLevelNamed(const QString& name)
{
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (widget->isVisible() && widget->objectName() == name) return widget;
    return nullptr;
}

// A button's text as it shows: without its mnemonic marks.
inline QString shownText(QString text)
{
    text.replace(QStringLiteral("&&"), QStringLiteral("\x01"));
    text.remove(QLatin1Char('&'));
    return text.replace(QStringLiteral("\x01"), QStringLiteral("&"));
}

// The button of the widget whose text shows as text.
inline QAbstractButton* buttonTitled(QWidget* widget, const QString& text)
{
    for (QAbstractButton* button : widget->findChildren<QAbstractButton*>())
        if (button->isVisible() && shownText(button->text()) == text) return button;
    return nullptr;
}

// Waits (from the event loop a modal dialog runs) for the dialog named
// name, hands it to answer once, and remembers what it saw.
class DialogAnswerer {
public:
    struct Seen {
        bool found = false;
        QString title;
        QString text;
        QStringList buttons;
        Qt::WindowModality modality = Qt::NonModal;
        QPointer<QWidget> parent;
    };

    DialogAnswerer(const QString& name, std::function<void(QWidget*)> answer)
        : m_seen(std::make_shared<Seen>())
    {
        auto* timer = new QTimer;
        m_timer = timer;
        timer->setInterval(20);
        std::shared_ptr<Seen> seen = m_seen;
        QObject::connect(timer, &QTimer::timeout, timer, [timer, name, answer, seen] {
            QWidget* dialog = topLevelNamed(name);
            if (!dialog) return;
            timer->stop();
            seen->found = true;
            seen->title = dialog->windowTitle();
            seen->modality = dialog->windowModality();
            seen->parent = dialog->parentWidget();
            for (QAbstractButton* button : dialog->findChildren<QAbstractButton*>())
                if (button->isVisible()) seen->buttons << shownText(button->text());
            for (QObject* child : dialog->findChildren<QObject*>())
                if (QVariant text = child->property("text");
                    text.isValid() && !qobject_cast<QAbstractButton*>(child))
                    seen->text += text.toString() + QLatin1Char('\n');
            answer(dialog);
        });
        timer->start();
    }
    ~DialogAnswerer() { delete m_timer.data(); }
    const Seen& seen() const { return *m_seen; }

    // Answers by clicking the button titled text.
    static std::function<void(QWidget*)> click(const QString& text)
    {
        return [text](QWidget* dialog) {
            if (QAbstractButton* button = buttonTitled(dialog, text)) button->click();
        };
    }

private:
    std::shared_ptr<Seen> m_seen;
    QPointer<QTimer> m_timer;
};

// The environment the holder reads.
inline constexpr char kHoldPackage[] = "ZARO_INTERACTION_HOLD_PACKAGE";
inline constexpr char kHoldDoor[] = "ZARO_INTERACTION_HOLD_DOOR";

// Another copy of the program on this computer: this test program run
// again, holding the package open with records "Kept 1" ... "Kept n"
// (made on its first open), and, when door is given, listening there for
// later launches ("shown" on its output when one asks for its window).
class Holder {
public:
    bool start(const QString& package, const QString& door = QString())
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kHoldPackage), package);
        if (!door.isEmpty()) env.insert(QString::fromLatin1(kHoldDoor), door);
        m_process.setProcessEnvironment(env);
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QCoreApplication::applicationFilePath(),
                        {QStringLiteral("--gtest_filter=InteractionHolder.*")});
        if (!m_process.waitForStarted(10000)) return false;
        return waitFor("ready");
    }
    bool waitFor(const QByteArray& word, int msecs = 20000)
    {
        return zarotest::spinUntil(
                   [&] {
                       m_output += m_process.readAllStandardOutput();
                       return m_output.contains(word) || m_process.state() == QProcess::NotRunning;
                   },
                   msecs) &&
               m_output.contains(word);
    }
    // As kill -9 does: nothing of the program runs after it.
    void kill()
    {
        if (m_process.state() == QProcess::NotRunning) return;
        ::kill(pid_t(m_process.processId()), SIGKILL);
        m_process.waitForFinished(10000);
    }
    bool isRunning() const { return m_process.state() == QProcess::Running; }
    QByteArray output() { return m_output + m_process.readAllStandardError(); }
    ~Holder() { kill(); }

private:
    QProcess m_process;
    QByteArray m_output;
};

inline constexpr int kHeldRecords = 3;

// The titles of the holder's records in the database's root group.
inline QStringList keptTitles(KBase2& kbase)
{
    QStringList titles;
    if (KRecord* root = kbase.rootGroup(); root && root->childTable())
        for (kernel::Node* row : root->childTable()->rows())
            if (auto* record = dynamic_cast<KRecord*>(row);
                record && record->title().startsWith(QLatin1String("Kept ")))
                titles << record->title();
    titles.sort();
    return titles;
}

inline QStringList heldTitles()
{
    QStringList titles;
    for (int i = 1; i <= kHeldRecords; ++i)
        titles << QStringLiteral("Kept %1").arg(i);
    return titles;
}

} // namespace interactiontest
