#pragma once
// The name editor: a description, one line holding the proposed name
// (selected), OK and Cancel; OK only while the name holds more than blanks.
// Opened through the sheet presenter (beginNameEditorSheet), as a sheet on
// a window or application-modal, always asynchronously.

#include "platform/gui/Sheets.h"

#include <QtWidgets/QDialog>

class QDialogButtonBox;
class QLabel;
class QLineEdit;

class NameEditor : public QDialog {
    Q_OBJECT
public:
    explicit NameEditor(QWidget* parent = nullptr);

    QString description() const;
    void setDescription(const QString& description);
    // The entered name without leading and trailing blanks.
    QString string() const;
    void setString(const QString& string);
    bool canAccept() const;

    // The sheet form (runModalForWindow:...): completion with 1 and the name,
    // or 0.
    static void runModalForWindow(QWidget* window, const QString& description,
                                  const QString& string, platform::NameEditorCompletion completion);
    // The application-modal form (runModalWithDescription:string:title:).
    static void runModalWithDescription(const QString& description, const QString& string,
                                        const QString& title,
                                        platform::NameEditorCompletion completion);

    QLineEdit* field() const { return m_field; }

private:
    void updateButtons();

    QLabel* m_description;
    QLineEdit* m_field;
    QDialogButtonBox* m_buttons;
};
