/*
 * Builds a dialog around a single text field and keeps OK in step with its content: each text
 * change runs updateButtons, which asks canAccept, which tests the trimmed text from string. The
 * static methods create no dialog themselves; they pass the title, description and proposed name,
 * with the completion, to beginNameEditorSheet.
 */
#include "platform/gui/NameEditor.h"

#include "platform/gui/StringTables.h"

#include <QtWidgets/QDialogButtonBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

NameEditor::NameEditor(QWidget* parent) : QDialog(parent)
{
    setObjectName(QStringLiteral("NameEditor"));
    auto* layout = new QVBoxLayout(this);
    m_description = new QLabel;
    m_field = new QLineEdit;
    m_field->setMinimumWidth(300);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel);
    m_buttons->button(QDialogButtonBox::Ok)
        ->setText(platform::localizedStringInTable(nullptr, QStringLiteral("OK")));
    m_buttons->button(QDialogButtonBox::Cancel)
        ->setText(platform::localizedStringInTable(nullptr, QStringLiteral("Cancel")));
    layout->addWidget(m_description);
    layout->addWidget(m_field);
    layout->addWidget(m_buttons);
    connect(m_buttons, &QDialogButtonBox::accepted, this, [this] {
        // Tested again here, so an accepted signal cannot close the dialog on a blank name even if
        // it did not come from an enabled OK button.
        if (canAccept()) accept();
    });
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_field, &QLineEdit::textChanged, this, &NameEditor::updateButtons);
    // textChanged has not fired yet, so the empty field needs this call to start with OK disabled.
    updateButtons();
}

QString NameEditor::description() const
{
    return m_description->text();
}

void NameEditor::setDescription(const QString& description)
{
    m_description->setText(description);
    // Hidden when empty, so the label leaves no gap above the field.
    m_description->setVisible(!description.isEmpty());
}

QString NameEditor::string() const
{
    return m_field->text().trimmed();
}

void NameEditor::setString(const QString& string)
{
    m_field->setText(string);
    m_field->selectAll();
    m_field->setFocus();
}

bool NameEditor::canAccept() const
{
    return !string().isEmpty();
}

void NameEditor::updateButtons()
{
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(canAccept());
}

void NameEditor::runModalForWindow(QWidget* window, const QString& description,
                                   const QString& string, platform::NameEditorCompletion completion)
{
    // The window form has no title of its own; the application-modal form below passes a title and
    // a null window instead.
    platform::beginNameEditorSheet(window, {QString(), description, string}, std::move(completion));
}

void NameEditor::runModalWithDescription(const QString& description, const QString& string,
                                         const QString& title,
                                         platform::NameEditorCompletion completion)
{
    platform::beginNameEditorSheet(nullptr, {title, description, string}, std::move(completion));
}
