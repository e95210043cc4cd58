#pragma once
// ZRNPreferencePane: the take-note pane. Records the system-wide hot key of
// the take-note panel and stores it at every change (not only when the pane
// is left), announcing it so that the take-note plug-in grabs the new key at
// once. It refuses the combination the companion clipping program uses, and
// tells where notes go and, where the session has no global hot keys
// (Wayland), that the key does nothing there.

#include "prefpanes/PreferencePane.h"

#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtWidgets/QKeySequenceEdit>

class QLabel;

// The shortcut recorder: one key with its modifiers, and a clear button.
class HotKeyRecorder : public QKeySequenceEdit {
    Q_OBJECT
public:
    explicit HotKeyRecorder(QWidget* parent = nullptr);
    // The recorded key (0: none) and modifiers.
    int key() const;
    Qt::KeyboardModifiers modifiers() const;
    void setCombination(int key, Qt::KeyboardModifiers modifiers);

signals:
    // The user recorded a key (0: cleared).
    void combinationChanged(int key, Qt::KeyboardModifiers modifiers);

protected:
    // Each key pressed replaces the combination at once (the base class
    // would wait for more chords).
    void keyPressEvent(QKeyEvent* event) override;

private:
    void sequenceChanged(const QKeySequence& sequence);
    bool m_setting = false;
};

class ZRNPreferencePane : public QObject, public prefpanes::PreferencePane {
    Q_OBJECT
    Q_PLUGIN_METADATA(IID ZaroPreferencePane_iid)
    Q_INTERFACES(prefpanes::PreferencePane)
public:
    static inline const QString kIdentifier = QStringLiteral("kelvaro.zaro2.prefpane.TakeNote");
    static inline const QString kLargerEditionIdentifier = QStringLiteral("kelvaro.zarpen2");

    QString identifier() const override { return kIdentifier; }
    QString label() const override;
    QIcon icon() const override;
    QWidget* loadMainView(prefpanes::PreferencePaneHost* host) override;
    void mainViewDidLoad() override;
    void willSelect() override;

    // Where notes go, by the host program's identifier.
    static QString destinationDescription(const QString& hostIdentifier);
    // The taken-combination query: the companion's hot key (a missing
    // setting counts as 0). reason, when given, learns why.
    static bool isKeyCodeTaken(int keyCode, quint32 flags, QString* reason = nullptr);
    // The same for whoever holds the pane only as an object.
    Q_INVOKABLE QString takenReason(int keyCode, quint32 flags) const
    {
        QString reason;
        return isKeyCodeTaken(keyCode, flags, &reason) ? reason : QString();
    }
    Q_INVOKABLE QString destinationDescriptionFor(const QString& hostIdentifier) const
    {
        return destinationDescription(hostIdentifier);
    }
    // The recorder's change: stores the code (-1 when cleared) and the
    // modifier mask and announces them; a taken or unusable combination is
    // refused (NO), nothing stored, and the recorder shows the stored one.
    bool recorderDidChange(int qtKey, Qt::KeyboardModifiers modifiers);

    HotKeyRecorder* noteHotKeyRecorder() const { return m_recorder; }
    QLabel* descriptionLabel() const { return m_description; }
    QLabel* takeNoteLabel() const { return m_takeNoteLabel; }
    // The refusal of the last combination, or the session's lack of hot keys.
    QLabel* noticeLabel() const { return m_notice; }

private:
    void showStored();
    void showNotice(const QString& text);

    QPointer<QWidget> m_view;
    HotKeyRecorder* m_recorder = nullptr;
    QLabel* m_description = nullptr;
    QLabel* m_takeNoteLabel = nullptr;
    QLabel* m_notice = nullptr;
};
