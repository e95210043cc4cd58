/*
 * Shows the state of a running operation in a modal dialog and passes the user's wish to stop to
 * the handler. Showing and updating both go through apply(), which fits a ProgressState into the
 * widgets. The button, Escape and the close box all end in the handler's cancel(); none of them
 * hides the window, which hideProgress() does.
 */
#include "Zaro/gui/ProgressWindow.h"

#include "platform/Localization.h"

#include <QtGui/QCloseEvent>
#include <QtWidgets/QHBoxLayout>
#include <QtWidgets/QLabel>
#include <QtWidgets/QProgressBar>
#include <QtWidgets/QPushButton>
#include <QtWidgets/QVBoxLayout>

ProgressWindow::ProgressWindow(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint),
      m_title(new QLabel(this)), m_info(new QLabel(this)), m_bar(new QProgressBar(this)),
      m_cancel(new QPushButton(platform::localizedString("Localizable", QStringLiteral("Cancel")),
                               this))
{
    setObjectName(QStringLiteral("ProgressWindow"));
    setWindowModality(Qt::ApplicationModal);
    QFont bold = m_title->font();
    bold.setBold(true);
    m_title->setFont(bold);
    m_info->setTextFormat(Qt::PlainText);
    m_info->setMinimumWidth(kWidth - 40);
    // Ignored makes the layout disregard the text's own width, so a long path cannot push against
    // the fixed window width.
    m_info->setSizePolicy(QSizePolicy::Ignored, QSizePolicy::Preferred);
    m_bar->setTextVisible(false);
    m_bar->setMinimumWidth(kWidth - 140);
    connect(m_cancel, &QPushButton::clicked, this, [this] {
        // The handler is looked up at the click, so it may be set after construction.
        if (m_handler) m_handler->cancel();
    });

    auto* bar = new QHBoxLayout;
    bar->addWidget(m_bar, 1);
    bar->addWidget(m_cancel);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(20, 16, 20, 16);
    layout->setSpacing(8);
    layout->addWidget(m_title);
    layout->addWidget(m_info);
    layout->addLayout(bar);
    setFixedWidth(kWidth);
}

ProgressWindow::~ProgressWindow() = default;

void ProgressWindow::apply(const ProgressState& state)
{
    setWindowTitle(state.title);
    m_title->setText(state.title);
    m_fullInfo = state.info;
    // Without a laid-out width, 420 - 40 = 380 pixels serve for the shortening.
    const int width = m_info->width() > 0 ? m_info->width() : kWidth - 40;
    m_info->setText(m_info->fontMetrics().elidedText(state.info, Qt::ElideMiddle, width));
    m_info->setToolTip(state.info);
    if (state.steps > 0) {
        // A value past the end is capped: 12 of 10 steps shows a full bar.
        m_bar->setRange(0, state.steps);
        m_bar->setValue(std::min(state.value, state.steps));
    } else {
        m_bar->setRange(0, 0); // busy
    }
    m_cancel->setVisible(state.cancel);
    // After a cancel the button stays in place but greyed, so the layout does not jump.
    m_cancel->setEnabled(state.cancel && !state.cancelled);
}

void ProgressWindow::showProgress(const ProgressState& state)
{
    apply(state);
    adjustSize();
    show();
    raise();
}

void ProgressWindow::updateProgress(const ProgressState& state, bool immediately)
{
    apply(state);
    // repaint() draws before returning, so the new state appears even if the work keeps the event
    // loop waiting.
    if (immediately) repaint();
}

void ProgressWindow::hideProgress()
{
    hide();
}

void ProgressWindow::reject()
{
    // QDialog::reject() is deliberately not called, as it would hide the dialog while the work
    // still runs.
    if (m_handler && m_cancel->isVisible()) m_handler->cancel();
}

void ProgressWindow::closeEvent(QCloseEvent* event)
{
    reject();
    event->ignore();
}
